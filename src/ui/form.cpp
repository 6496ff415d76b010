#include "ui/form.h"

#include "gfx/gfx.h"
#include "gfx/text.h"
#include "platform/clock.h"
#include "ui/keys.h"

namespace {

// How long a button stays drawn as pressed; choosing an option is followed by the same pause.
constexpr uint32_t CLICK_PAUSE_MS = 100;

bool isOptionGroup(const FormField& f) {
  return f.kind == FIELD_RADIO || f.kind == FIELD_RADIO_OPTIONAL || f.kind == FIELD_CHECKS;
}

EditField& editOf(FormField& f) {
  return *f.control.edit;
}
Button& buttonOf(FormField& f) {
  return *f.control.button;
}
Option* optionsOf(FormField& f) {
  return f.control.options;
}
ListBox& listOf(FormField& f) {
  return *f.control.list;
}

// The marker stands one pixel left of the edit box and five below the field's y: x 10, y 30 and a
// box offset of 60 give 69, 35. Every push needs one popMarker, done by removeFocus or by the
// handler that runs the field.
void pushEditMarker(FormField& f) {
  const EditField& e = editOf(f);
  pushMarker(static_cast<int16_t>(f.x + e.boxOffset - 1), static_cast<int16_t>(f.y + 5));
}

void removeFocus(FormField& f) {
  switch (f.kind) {
    case FIELD_EDIT:
    case FIELD_ACTION:
      popMarker();
      break;
    case FIELD_BUTTON:
      hideFocusMarker();
      break;
    case FIELD_RADIO:
    case FIELD_RADIO_OPTIONAL:
    case FIELD_CHECKS:
      hideOptionMarker();
      break;
    case FIELD_LIST:
      // The list draws itself inactive when it is left.
      listOf(f).active = 0;
      break;
    default:
      break;
  }
}

// Draws every option, greyed when the whole group is disabled, without
// touching the options' own enabled flags.
void drawOptions(FormField& f) {
  Option* o = optionsOf(f);
  for (int16_t k = 0; k < f.count; ++k) {
    o[k].x = f.x;
    o[k].y = static_cast<int16_t>(f.y + FORM_OPTION_PITCH * k);
    if (f.enabled) {
      drawOption(o[k]);
    } else {
      // The greying is done on a copy, so the options get their own enabled flags back when the
      // group is enabled again.
      Option greyed = o[k];
      greyed.enabled = 0;
      drawOption(greyed);
    }
  }
}

// Brings a group into a consistent state before it is drawn: disabled options lose their choice
// and the cursor is moved to an enabled option.
void normaliseOptions(FormField& f) {
  Option* o = optionsOf(f);
  if (f.count <= 0) return;
  for (int16_t k = 0; k < f.count; ++k)
    if (!o[k].enabled) o[k].chosen = 0;
  if (f.current < 0 || f.current >= f.count) f.current = 0;
  // Looks from the cursor onwards and wraps round. With four options, the cursor on 3 and only
  // option 1 enabled, it tries 3, 0 and 1. If none is enabled the cursor stays where it is.
  for (int16_t k = 0; k < f.count; ++k) {
    const int16_t i = static_cast<int16_t>((f.current + k) % f.count);
    if (o[i].enabled) {
      f.current = i;
      break;
    }
  }
  // Of several chosen radio options only the first keeps its mark. An optional group may be left
  // with none chosen; check groups are not touched here.
  if (f.kind == FIELD_RADIO || f.kind == FIELD_RADIO_OPTIONAL) {
    bool seen = false;
    for (int16_t k = 0; k < f.count; ++k) {
      if (!o[k].chosen) continue;
      if (seen) o[k].chosen = 0;
      seen = true;
    }
    if (f.kind == FIELD_RADIO && !seen) o[0].chosen = 1;
  }
}

// What every step needs. It owns nothing: current points at the caller's variable, so the caller
// sees each change of focus.
struct FormRun {
  FormField* fields;
  int16_t count;
  int16_t* current;
  FormEventRoutine keyFilter;

  FormField& at(int16_t i) const { return fields[i]; }
  FormField& cur() const { return fields[*current]; }

  // The next focusable field in direction dir, or from itself when none other is.
  int16_t search(int16_t from, int16_t dir) const {
    // The second "+ count" keeps the index from going negative: from 0 backwards among 5 fields,
    // -1 % 5 is -1, which becomes 4. The last step comes back to the starting field itself.
    for (int16_t step = 1; step <= count; ++step) {
      const int16_t i = static_cast<int16_t>(((from + dir * step) % count + count) % count);
      if (formFieldFocusable(fields[i])) return i;
    }
    return from;
  }
};

// Outcome of a step of the form: go on, or end with a key.
struct Step {
  bool end;
  int16_t key;
};
constexpr Step GO_ON{false, 0};

// Declared early because afterList calls both, and moveFocus can lead back to afterList through
// focusField.
Step pressDefaultButton(FormRun& run, int16_t key);
Step moveFocus(FormRun& run, int16_t dir, int16_t key);

// A list that has just run with the focus decides what the form does next.
Step afterList(FormRun& run, int16_t listKey) {
  switch (listKey) {
    case KEY_ESC:
      removeFocus(run.cur());
      return {true, KEY_ESC};
    case KEY_CTRL_ENTER:
      return pressDefaultButton(run, listKey);
    case KEY_SHIFT_TAB:
    case KEY_LEFT:
      return moveFocus(run, -1, listKey);
    case KEY_TAB:
    case KEY_RIGHT:
    case KEY_ENTER:
      return moveFocus(run, +1, listKey);
    default:
      return GO_ON;
  }
}

// The marker never rests on a disabled option: a cursor that a callback left
// on one moves to the nearest enabled option in the direction of travel.
void leaveDisabledOption(FormField& f, int16_t dir) {
  if (!isOptionGroup(f) || f.count <= 0) return;
  Option* o = optionsOf(f);
  if (f.current < 0 || f.current >= f.count) f.current = 0;
  for (int16_t step = 0; step < f.count; ++step) {
    const auto i = static_cast<int16_t>(((f.current + dir * step) % f.count + f.count) % f.count);
    if (o[i].enabled) {
      f.current = i;
      return;
    }
  }
}

Step focusField(FormRun& run, int16_t to, FormField* old, int16_t dir = +1) {
  int16_t listKey = 0;
  leaveDisabledOption(run.at(to), dir);
  moveFormFocus(&run.at(to), old, &listKey);
  *run.current = to;
  if (run.at(to).kind != FIELD_LIST) return GO_ON;
  return afterList(run, listKey);
}

Step moveFocus(FormRun& run, int16_t dir, int16_t key) {
  FormField& old = run.cur();
  if (isOptionGroup(old) && old.onEvent != nullptr) {
    int16_t k = key;
    old.onEvent(&old, &k, *run.current);
  }
  const int16_t to = run.search(*run.current, dir);
  if (to == *run.current) {
    // The only focusable field: a list takes the focus again, others keep it.
    if (old.kind == FIELD_LIST) return focusField(run, to, nullptr);
    return GO_ON;
  }
  return focusField(run, to, &old, dir);
}

// Presses the first enabled default button, wherever the focus is; without one nothing happens.
// The focus moves to the button and stays there if its callback answers zero.
Step pressDefaultButton(FormRun& run, int16_t key) {
  int16_t index = -1;
  for (int16_t i = 0; i < run.count; ++i) {
    const FormField& f = run.at(i);
    if (f.kind == FIELD_BUTTON && f.enabled && f.count == FORM_DEFAULT_BUTTON) {
      index = i;
      break;
    }
  }
  if (index < 0) return GO_ON;
  FormField& old = run.cur();
  // A list has already drawn itself inactive on leaving its loop, while other fields still show a
  // marker that must go.
  if (old.kind != FIELD_LIST) removeFocus(old);
  *run.current = index;
  FormField& f = run.at(index);
  Button& b = buttonOf(f);
  pressButton(b);
  pauseMs(CLICK_PAUSE_MS);
  releaseButton(b);
  // The callback gets the key by pointer, so a key it changes is the one the form returns.
  if (f.onEvent == nullptr || f.onEvent(&f, &key, index) != 0) return {true, key};
  showFocusMarker(b);
  return GO_ON;
}

// Runs the edit with the marker off; Enter that ends it moves on.
Step editField(FormRun& run, int16_t startKey) {
  FormField& f = run.cur();
  popMarker();
  const int16_t result = runEdit(editOf(f), startKey);
  pushEditMarker(f);
  if (result == KEY_ENTER) return moveFocus(run, +1, KEY_ENTER);
  return GO_ON;
}

// A nonzero answer ends the form with the marker already off. After zero the marker comes back,
// and the key as the callback left it decides: Enter moves to the next field.
Step actionField(FormRun& run, int16_t key) {
  FormField& f = run.cur();
  popMarker();
  if (f.onEvent != nullptr && f.onEvent(&f, &key, *run.current) != 0) return {true, key};
  pushEditMarker(f);
  if (key == KEY_ENTER) return moveFocus(run, +1, key);
  return GO_ON;
}

void chooseOption(FormRun& run, int16_t key) {
  FormField& f = run.cur();
  Option* o = optionsOf(f);
  hideOptionMarker();
  // The callback runs before any mark changes, so it sees the old state; a nonzero answer keeps
  // it.
  const bool veto = f.onEvent != nullptr && f.onEvent(&f, &key, *run.current) != 0;
  if (!veto && f.count > 0) {
    const int16_t c = f.current;
    // Choosing the marked option again leaves a plain radio group as it is, clears an optional one
    // and toggles a check.
    if (f.kind == FIELD_RADIO) {
      if (!o[c].chosen) checkOption(o[c]);
      for (int16_t k = 0; k < f.count; ++k)
        if (k != c) uncheckOption(o[k]);
    } else if (f.kind == FIELD_RADIO_OPTIONAL) {
      if (o[c].chosen) {
        uncheckOption(o[c]);
      } else {
        checkOption(o[c]);
        for (int16_t k = 0; k < f.count; ++k)
          if (k != c) uncheckOption(o[k]);
      }
    } else if (o[c].chosen) {
      uncheckOption(o[c]);
    } else {
      checkOption(o[c]);
    }
  }
  pauseMs(CLICK_PAUSE_MS);
  showOptionMarker(o[f.current]);
}

// Steps over disabled options and wraps round: with three options, going up from 0 gives (0 - 1 +
// 3) % 3 = 2. Back at the start means no other option is enabled, and the marker is left alone.
void moveOptionCursor(FormField& f, int16_t dir) {
  Option* o = optionsOf(f);
  if (f.count <= 1) return;
  int16_t i = f.current;
  do {
    i = static_cast<int16_t>((i + dir + f.count) % f.count);
  } while (i != f.current && !o[i].enabled);
  if (i == f.current) return;
  hideOptionMarker();
  f.current = i;
  showOptionMarker(o[i]);
}

Step pressFocusedButton(FormRun& run, int16_t key) {
  FormField& f = run.cur();
  Button& b = buttonOf(f);
  hideFocusMarker();
  pressButton(b);
  pauseMs(CLICK_PAUSE_MS);
  releaseButton(b);
  // Without a callback, or on a nonzero answer, the form ends with the focus marker hidden;
  // otherwise the marker returns.
  if (f.onEvent == nullptr || f.onEvent(&f, &key, *run.current) != 0) return {true, key};
  showFocusMarker(b);
  return GO_ON;
}

Step handleKey(FormRun& run, int16_t key) {
  FormField& f = run.cur();
  // A nonzero answer from the filter presses the default button instead of handling the key. After
  // zero, handling goes on with the key as the filter left it.
  if (run.keyFilter != nullptr && run.keyFilter(&f, &key, *run.current) != 0)
    return pressDefaultButton(run, key);
  switch (key) {
    case KEY_CTRL_ENTER:
      return pressDefaultButton(run, key);
    case KEY_ENTER:
      switch (f.kind) {
        case FIELD_EDIT:
          return editField(run, EDIT_KEY_ACCEPT);
        case FIELD_BUTTON:
          return pressFocusedButton(run, key);
        case FIELD_RADIO:
        case FIELD_RADIO_OPTIONAL:
        case FIELD_CHECKS:
          chooseOption(run, key);
          return GO_ON;
        case FIELD_ACTION:
          return actionField(run, key);
        case FIELD_LIST:
          // Its exit key was Enter but it stayed with the focus: run it again.
          return focusField(run, *run.current, nullptr);
        default:
          return GO_ON;
      }
    case KEY_TAB:
    case KEY_RIGHT:
      return moveFocus(run, +1, key);
    case KEY_SHIFT_TAB:
    case KEY_LEFT:
      return moveFocus(run, -1, key);
    case KEY_ESC:
      removeFocus(f);
      return {true, KEY_ESC};
    case KEY_UP:
    case KEY_DOWN:
      // Up and Down move the cursor only in option groups. For edit and action fields they go on
      // to the code below like other keys.
      if (isOptionGroup(f)) {
        moveOptionCursor(f, key == KEY_UP ? -1 : +1);
        return GO_ON;
      }
      break;
    default:
      break;
  }
  if (f.kind == FIELD_EDIT) {
    // A callback takes the place of the built-in character test: it can change the key, or set it
    // to 0 to refuse it. Without one only 32 to 126 and 128 to 254 start the edit, so 127 and 255
    // are dropped.
    if (f.onEvent != nullptr) {
      f.onEvent(&f, &key, *run.current);
    } else if (!((key >= 32 && key <= 126) || (key >= 128 && key <= 254))) {
      key = 0;
    }
    if (key != 0) return editField(run, key);
  } else if (f.kind == FIELD_ACTION) {
    return actionField(run, key);
  }
  return GO_ON;
}

}  // namespace

bool formFieldFocusable(const FormField& f) {
  if (!f.enabled || f.control.empty()) return false;
  switch (f.kind) {
    case FIELD_EDIT:
    case FIELD_BUTTON:
    case FIELD_ACTION:
      return true;
    case FIELD_RADIO:
    case FIELD_RADIO_OPTIONAL:
    case FIELD_CHECKS:
      return f.count > 0;
    case FIELD_LIST:
      return f.control.list->itemCount > 0;
    default:
      return false;
  }
}

void drawGroupBox(const GroupBox& g) {
  const int16_t x = g.x, y = g.y, h = g.height;
  int16_t w = g.width;
  const bool captioned = g.caption != nullptr && g.caption[0] != 0;
  // Two rectangles one pixel apart, dark and pale, make the frame look engraved. The captioned
  // frame does the same line by line to leave a gap in its top edge.
  if (!captioned) {
    drawRect(x, y, static_cast<int16_t>(x + w), static_cast<int16_t>(y + h), DarkGrey);
    drawRect(static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1),
             static_cast<int16_t>(x + w + 1), static_cast<int16_t>(y + h + 1), PaleGrey);
    return;
  }
  const int16_t edge = g.enabled ? DarkGrey : Grey;
  const int16_t t = textWidth(g.caption, fontNormal);
  // Widens a box too narrow for its caption so that the top edge still shows on both sides. A
  // caption 40 pixels wide needs 61: the edge runs from x to x + 7 and again from x + 54 to x +
  // 61.
  if (w < t + 21) w = static_cast<int16_t>(t + 21);
  const auto right = static_cast<int16_t>(x + w), bottom = static_cast<int16_t>(y + h);
  drawHLine(x, static_cast<int16_t>(x + 7), y, edge);
  drawHLine(static_cast<int16_t>(x + t + 14), right, y, edge);
  drawVLine(x, y, bottom, edge);
  drawVLine(right, y, bottom, edge);
  drawHLine(x, right, bottom, edge);
  drawHLine(static_cast<int16_t>(x + 1), static_cast<int16_t>(x + 8), static_cast<int16_t>(y + 1),
            PaleGrey);
  drawHLine(static_cast<int16_t>(x + t + 15), static_cast<int16_t>(right + 1),
            static_cast<int16_t>(y + 1), PaleGrey);
  drawVLine(static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1),
            static_cast<int16_t>(bottom + 1), PaleGrey);
  drawVLine(static_cast<int16_t>(right + 1), static_cast<int16_t>(y + 1),
            static_cast<int16_t>(bottom + 1), PaleGrey);
  drawHLine(static_cast<int16_t>(x + 1), static_cast<int16_t>(right + 1),
            static_cast<int16_t>(bottom + 1), PaleGrey);
  if (g.enabled) {
    drawText(static_cast<int16_t>(x + 11), static_cast<int16_t>(y - 6), g.caption, fontNormal,
             Black, -1);
  } else {
    // The pale copy, one pixel right and down, must be drawn first so that the grey text lies on
    // top of it.
    drawText(static_cast<int16_t>(x + 12), static_cast<int16_t>(y - 5), g.caption, fontNormal,
             PaleGrey, LightGrey);
    drawText(static_cast<int16_t>(x + 11), static_cast<int16_t>(y - 6), g.caption, fontNormal, Grey,
             -1);
  }
}

void drawFormField(FormField& f) {
  if (f.control.empty()) return;
  switch (f.kind) {
    case FIELD_EDIT:
    case FIELD_ACTION:
    case FIELD_DISPLAY: {
      EditField& e = editOf(f);
      e.x = f.x;
      e.y = f.y;
      e.enabled = f.enabled;
      drawEditField(e);
      break;
    }
    case FIELD_BUTTON: {
      Button& b = buttonOf(f);
      b.x = f.x;
      b.y = f.y;
      b.enabled = f.enabled;
      b.pressed = 0;
      drawButton(b);
      break;
    }
    case FIELD_RADIO:
    case FIELD_RADIO_OPTIONAL:
    case FIELD_CHECKS:
      normaliseOptions(f);
      drawOptions(f);
      break;
    case FIELD_LIST: {
      ListBox& l = listOf(f);
      l.x = f.x;
      l.y = f.y;
      l.enabled = f.enabled;
      l.active = 0;
      drawListBox(l);
      break;
    }
    case FIELD_GROUPBOX: {
      GroupBox& g = *f.control.groupBox;
      g.x = f.x;
      g.y = f.y;
      g.enabled = f.enabled;
      drawGroupBox(g);
      break;
    }
    case FIELD_LABEL:
      drawText(f.x, static_cast<int16_t>(f.y - 6), f.control.label, fontNormal,
               f.enabled ? Black : Grey, LightGrey);
      break;
    default:
      break;
  }
}

// The old field gives up its marker before the new one shows its own. Only a list writes to *key,
// so the caller must set a starting value.
void moveFormFocus(FormField* newField, FormField* oldField, int16_t* key) {
  if (oldField != nullptr) removeFocus(*oldField);
  if (newField == nullptr) return;
  switch (newField->kind) {
    case FIELD_EDIT:
    case FIELD_ACTION:
      pushEditMarker(*newField);
      break;
    case FIELD_BUTTON:
      showFocusMarker(buttonOf(*newField));
      break;
    case FIELD_RADIO:
    case FIELD_RADIO_OPTIONAL:
    case FIELD_CHECKS:
      if (newField->count > 0) showOptionMarker(optionsOf(*newField)[newField->current]);
      break;
    case FIELD_LIST: {
      const int16_t exitKey = runListBox(listOf(*newField));
      if (key != nullptr) *key = exitKey;
      break;
    }
    default:
      break;
  }
}

int16_t runForm(FormField* fields, int16_t* current, int16_t count, FormEventRoutine keyFilter) {
  if (fields == nullptr || count <= 0) return -1;
  int16_t start = *current;
  // An index outside the table is pulled to the nearest end, and the search for a focusable field
  // goes on from there with wrap-round: 9 in a form of 5 starts at 4, then tries 0.
  if (start >= count) start = static_cast<int16_t>(count - 1);
  if (start < 0) start = 0;
  int16_t found = -1;
  for (int16_t step = 0; step < count; ++step) {
    const auto i = static_cast<int16_t>((start + step) % count);
    if (formFieldFocusable(fields[i])) {
      found = i;
      break;
    }
  }
  if (found < 0) return -1;
  *current = found;

  for (int16_t i = 0; i < count; ++i) drawFormField(fields[i]);
  FormRun run{fields, count, current, keyFilter};
  // If the first field is a list it runs here, and its exit key may end the form before the loop
  // reads any key.
  Step s = focusField(run, found, nullptr);
  while (!s.end) {
    if (idleHook != nullptr) idleHook();
    const int16_t key = getKey();
    if (key == KEY_NONE) continue;
    s = handleKey(run, key);
    // Drops keys that piled up during the step, for instance in a click pause, so they do not act
    // on the newly focused field. When the form ends they are left for the caller.
    if (!s.end) flushKeys();
  }
  return s.key;
}
