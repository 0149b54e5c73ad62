#pragma once
// Tools > Limits...: section "Limits" of the settings file as the user edits
// it, one row per quantity (Low, High, Hysteresis, Delay as typed, with SI
// prefixes; the actions Sound, Stop and Command), then the silent meter's
// and the lost line's alarms. Each field is the text its key holds, so an
// entry the program could not use shows as it is written. OK reads every
// field; a bad one is named (quantity, field, why) and the dialog stays
// open, storing nothing, so no limit is ever silently another. Else it
// stores section [Limits] and hands the limits to `apply`, which puts them
// in force at once.

#include <QDialog>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "limits/limit_settings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ql {

class LimitsDialog : public QDialog {
  Q_OBJECT
 public:
  using Apply = std::function<void(const limits::LimitSettings&)>;

  // The settings are those of the file `settingsPath`.
  LimitsDialog(std::string settingsPath, Apply apply, QWidget* parent);

  // Shows the section as the file now holds it.
  void Load();
  // OK: reads the fields, then stores and applies them and closes, or says
  // what is wrong.
  void accept() override;

  // The field of a text key ("DCVLow", "HzDelay", "OhmCommand", "Silence",
  // "SilenceCommand"), nullptr for another key.
  QLineEdit* Field(const std::string& key) const;
  // The switch of an on/off key ("DCVSound", "DCVStop", "SilenceAlarm",
  // "LineAlarm", "SilenceStop"), nullptr for another key.
  QCheckBox* Switch(const std::string& key) const;
  QPushButton* OkButton() const { return ok_; }
  // What is wrong with the fields, one line each; or what the file held
  // that is not in force.
  QLabel* MessageLine() const { return message_; }

 private:
  // The limits the fields say, or nullopt after naming what is wrong.
  std::optional<limits::LimitSettings> Shown();
  // A field's text in the core's Latin-1.
  std::string Text(const std::string& key) const;

  std::string settingsPath_;
  Apply apply_;
  std::map<std::string, QLineEdit*> fields_;
  std::map<std::string, QCheckBox*> switches_;
  QPushButton* ok_ = nullptr;
  QLabel* message_ = nullptr;
};

}  // namespace ql
