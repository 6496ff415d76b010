#pragma once
// The toolkit's message-box seam as the tests use it: every box is recorded
// (title, text, icon, kind and the idle routine at the time) and answered
// from a list, or shown on the screen when the list is empty and showing is
// asked for, so that keys answer it as before.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "ui/msgbox.h"
#include "ui/system.h"

struct MessageBoxRecord {
  std::string title;
  std::string text;
  const Icon* icon;
  int16_t kind;
  HookRoutine idle;
};

class MessageBoxRecorder {
 public:
  enum Unanswered { ANSWER_ZERO, SHOW };

  // One recorder at a time; it restores the hook that was set before.
  explicit MessageBoxRecorder(Unanswered unanswered = ANSWER_ZERO)
      : unanswered_(unanswered), outer_(messageBoxHook), outerRecorder_(current()) {
    current() = this;
    messageBoxHook = record;
  }
  ~MessageBoxRecorder() {
    messageBoxHook = outer_;
    current() = outerRecorder_;
  }
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  // The answers the next boxes give, in order.
  void answer(std::initializer_list<int16_t> answers) { answers_.insert(answers_.end(), answers); }

  const std::vector<MessageBoxRecord>& boxes() const { return boxes_; }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const MessageBoxRecord& b : boxes_) out.push_back(b.text);
    return out;
  }
  void clear() {
    boxes_.clear();
    answers_.clear();
  }

 private:
  static MessageBoxRecorder*& current() {
    static MessageBoxRecorder* recorder = nullptr;
    return recorder;
  }
  static int16_t record(const MessageBoxCall& call) {
    MessageBoxRecorder& r = *current();
    r.boxes_.push_back({call.title != nullptr ? call.title : "",
                        call.text != nullptr ? call.text : "", call.icon, call.kind, idleHook});
    if (!r.answers_.empty()) {
      const int16_t a = r.answers_.front();
      r.answers_.pop_front();
      return a;
    }
    return r.unanswered_ == SHOW ? MB_SHOW : 0;
  }

  Unanswered unanswered_;
  MessageBoxHook outer_;
  MessageBoxRecorder* outerRecorder_;
  std::deque<int16_t> answers_;
  std::vector<MessageBoxRecord> boxes_;
};
