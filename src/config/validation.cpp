/*
 * Walks the channel table and shows a message for each broken rule between a channel and the
 * channels it refers to. validateConfiguration picks three matching tables for a Checker, whose
 * run sends physical and computed channels to their own checks. A check returns false only when
 * the operator leaves a message with something other than Enter, and that false ends the walk.
 * violated_ remembers shown messages, so a walk continued to its end still gives 1.
 */
#include "config/validation.h"

#include <cstdio>
#include <cstring>

#include "config/config.h"
#include "platform/kamenicky.h"
#include "ui/msgbox.h"

namespace {

bool validAuxiliaryKind(const ChannelConfig* table, int channel) {
  // The range test protects the table access: the number may come from a formula's low byte, which
  // reaches 255.
  if (channel < 0 || channel >= CHANNEL_COUNT) return false;
  return table[channel].kind == CHANNEL_PHYSICAL || table[channel].kind == CHANNEL_SUBSTITUTE;
}

bool pushesChannel(int16_t op) {
  // The high byte marks a channel push and the low byte holds the zero-based channel, so 0x8103
  // refers to the channel shown as 4. The cast is needed because such codes are negative as
  // int16_t.
  return (static_cast<uint16_t>(op) & 0xFF00) == 0x8100;
}

// Shows one violation; false when the operator left the box with anything but Enter.
bool report(const char* text) {
  return messageBox(text, K("Chyba konfigurace"), MB_OK, iconError) == 0;
}

class Checker {
 public:
  Checker(const ChannelConfig* table, const ChannelProgram* programs, const RecalcProgram* recalc)
      : table_(table), programs_(programs), recalc_(recalc) {}

  // false when checking has to stop at once.
  bool run() {
    for (int k = 0; k < CHANNEL_COUNT; ++k) {
      const ChannelConfig& ch = table_[k];
      if (ch.kind == CHANNEL_PHYSICAL && !checkPhysical(k)) return false;
      if (ch.kind == CHANNEL_COMPUTED && !checkComputed(k)) return false;
    }
    return true;
  }
  bool violated() const { return violated_; }

 private:
  bool violation(const char* text) {
    // Recorded before the box appears, so the result does not depend on the key that closes it.
    violated_ = true;
    return report(text);
  }

  bool auxiliaryRecalculates(int aux, bool oxygen) const {
    // A number out of range or a channel that is not physical gives false here; validAuxiliaryKind
    // judges those cases separately, so one channel does not draw both messages.
    if (aux < 0 || aux >= CHANNEL_COUNT || table_[aux].kind != CHANNEL_PHYSICAL) return false;
    return oxygen ? table_[aux].recalcO2 != 0 : table_[aux].recalcNormal != 0;
  }

  bool v1(int k, int aux) {
    char text[160];
    std::snprintf(text, sizeof text, "%s%d%s%d%s", K("Kanál "), k + 1, K(": Kanál "), aux + 1,
                  K(" použitý jako pomocný nesmí mít\r\nzapnuté přepočty."));
    return violation(text);
  }

  bool v2(int k, const char* what) {
    char text[160];
    std::snprintf(text, sizeof text, "%s%d%s%s%s", K("Kanál "), k + 1, K(": Pomocný kanál pro "),
                  what, K("\r\n musí být zkonfigurován jako\r\nfyzický nebo náhradní."));
    return violation(text);
  }

  bool numbered(int k, const char* rest) {
    char text[160];
    std::snprintf(text, sizeof text, "%s%d%s", K("Kanál "), k + 1, rest);
    return violation(text);
  }

  bool checkPhysical(int k) {
    const ChannelConfig& ch = table_[k];
    // The chain calls v1 only for a real violation and returns only if the operator stops; after
    // Enter the remaining rules are still checked.
    if (ch.recalcO2 && auxiliaryRecalculates(ch.o2Channel, true) && !v1(k, ch.o2Channel))
      return false;
    if (ch.recalcNormal) {
      if (auxiliaryRecalculates(ch.pressureChannel, false) && !v1(k, ch.pressureChannel))
        return false;
      if (auxiliaryRecalculates(ch.temperatureChannel, false) && !v1(k, ch.temperatureChannel))
        return false;
    }
    if (ch.recalcO2 && !validAuxiliaryKind(table_, ch.o2Channel) && !v2(k, K("kyslík")))
      return false;
    if (ch.recalcNormal) {
      if (!validAuxiliaryKind(table_, ch.pressureChannel) && !v2(k, K("tlak"))) return false;
      if (!validAuxiliaryKind(table_, ch.temperatureChannel) && !v2(k, K("teplotu"))) return false;
    }
    if (ch.recalcGeneral) {
      // Ends at EXPR_END or with the array, whichever comes first.
      for (const ExprInstruction& in : recalc_[k].code) {
        if (in.op == EXPR_END) break;
        if (pushesChannel(in.op) && in.op != EXPR_PUSH_OWN &&
            !numbered(k, K(": Výraz pro přepočet kanálu\r\nmůže obsahovat pouze hodnotu vlast-\r\n"
                           "ního kanálu X.")))
          return false;
      }
    }
    return true;
  }

  bool checkComputed(int k) {
    for (const ExprInstruction& in : programs_[k].code) {
      if (in.op == EXPR_END) break;
      if (!pushesChannel(in.op)) continue;
      // A computed channel has no measured value of its own, and a reference to another computed
      // channel is refused as well, so formulas cannot form a chain or a loop.
      bool bad = in.op == EXPR_PUSH_OWN || !validAuxiliaryKind(table_, in.op & 0xFF);
      if (bad && !numbered(k, K(": Kanály obsažené ve výrazu\r\npro výpočet musí být "
                                "zkonfigurovány\r\njako fyzické nebo náhradní.")))
        return false;
    }
    return true;
  }

  const ChannelConfig* table_;
  const ChannelProgram* programs_;
  const RecalcProgram* recalc_;
  bool violated_ = false;
};

}  // namespace

int16_t validateConfiguration(int16_t useWorkingCopy) {
  Checker checker = useWorkingCopy ? Checker(channelEdits, channelProgramEdits, recalcProgramEdits)
                                   : Checker(channels, channelPrograms, recalcPrograms);
  if (!checker.run()) return 1;
  return checker.violated() ? 1 : 0;
}
