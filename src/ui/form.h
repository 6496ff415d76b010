#pragma once
// Dialog forms: a table of fields drawn on a panel window and run until the
// operator leaves it. Focus moves with Tab / Shift+Tab (Right / Left), Enter
// acts on the focused field, Ctrl+Enter presses the default button, Esc
// leaves the form.

#include <cstddef>
#include <cstdint>

#include "ui/edit.h"
#include "ui/frames.h"
#include "ui/listbox.h"

struct FormField;

// The key is passed by pointer and may be changed. For the form key filter
// the field is the current one and index its position.
using FormEventRoutine = int16_t (*)(FormField* field, int16_t* key, int16_t index);

constexpr int16_t FIELD_EDIT = 0;
constexpr int16_t FIELD_BUTTON = 1;
constexpr int16_t FIELD_RADIO = 2;
constexpr int16_t FIELD_RADIO_OPTIONAL = 3;
constexpr int16_t FIELD_CHECKS = 4;
constexpr int16_t FIELD_LIST = 5;
constexpr int16_t FIELD_ACTION = 255;
constexpr int16_t FIELD_GROUPBOX = 256;
constexpr int16_t FIELD_LABEL = 257;
constexpr int16_t FIELD_DISPLAY = 258;

// count of a button that is the form's default (pressed by Ctrl+Enter).
constexpr int16_t FORM_DEFAULT_BUTTON = -1;
// Options of a group stand this far apart below the field's y.
constexpr int16_t FORM_OPTION_PITCH = 20;

struct GroupBox {
  int16_t x = 0, y = 0, width = 0, height = 0;
  int16_t enabled = 0;
  const char* caption = nullptr;  // null or empty: no caption
};

/// What a field shows: the one member its kind uses is set, the others are
/// null. Each converts from its own pointer, so a table names the control as
/// it is (&field, &button, options, &list, &box).
struct FormControl {
  EditField* edit = nullptr;     // FIELD_EDIT, FIELD_ACTION, FIELD_DISPLAY
  Button* button = nullptr;      // FIELD_BUTTON
  Option* options = nullptr;     // FIELD_RADIO, FIELD_RADIO_OPTIONAL, FIELD_CHECKS: count of them
  ListBox* list = nullptr;       // FIELD_LIST
  GroupBox* groupBox = nullptr;  // FIELD_GROUPBOX
  const char* label = nullptr;   // FIELD_LABEL; the form never writes through it

  FormControl() = default;
  FormControl(std::nullptr_t) {}
  FormControl(EditField* control) : edit(control) {}
  FormControl(Button* control) : button(control) {}
  FormControl(Option* control) : options(control) {}
  FormControl(ListBox* control) : list(control) {}
  FormControl(GroupBox* control) : groupBox(control) {}
  FormControl(const char* text) : label(text) {}
  bool empty() const { return !edit && !button && !options && !list && !groupBox && !label; }
};

struct FormField {
  int16_t x = 0, y = 0;
  int16_t kind = FIELD_EDIT;
  int16_t enabled = 0;
  int16_t count = 0;    // options in a group; FORM_DEFAULT_BUTTON or 0 for buttons
  int16_t current = 0;  // the option under the cursor
  FormEventRoutine onEvent = nullptr;
  FormControl control;
};

// A label's text as its control.
inline FormControl formLabelText(const char* text) {
  return FormControl(text);
}

bool formFieldFocusable(const FormField& field);

// Returns 27 (Esc), the key for which a button or action callback answered
// nonzero, or -1 when there is no focusable field. *current holds the last
// focused field on return. A button without onEvent ends the form.
int16_t runForm(FormField* fields, int16_t* current, int16_t count, FormEventRoutine keyFilter);

void drawGroupBox(const GroupBox& box);
void drawFormField(FormField& field);
// Takes the focus off oldField and puts it on newField (either may be null);
// a list box receiving the focus runs at once and its exit key is stored in *key.
void moveFormFocus(FormField* newField, FormField* oldField, int16_t* key);
