/*
 * Builds a grid with one row per limits quantity, whose text fields and check boxes are each filed
 * under their settings key in fields_ or switches_, plus a group for the silent-meter and
 * lost-line alarms. Load fills the fields with the raw text stored in the Limits section and the
 * boxes from the parsed settings, and lists what the file held that is not in force. On OK, accept
 * calls Shown, which parses every field, collects every refusal with its row and field name and
 * focuses the first bad field. Only a fully valid set is written to the settings file and then
 * passed to apply_.
 */
#include "app/limits/limits_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QVBoxLayout>

#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/dialogs/dialog_frame.h"
#include "base/status.h"
#include "qtsupport/settings_store.h"
#include "qtsupport/text_edge.h"

namespace ql {

namespace {

using limits::kLineAlarmKey;
using limits::kSilenceAlarmKey;
using limits::kSilenceKey;
using limits::LimitField;

// One text column of a quantity row: the limit field it edits, its header, its minimum width and
// its placeholder.
struct Column {
  LimitField field;
  const char* title;
  int width;  // in characters
  const char* hint;  // the placeholder of an empty field
};

// The text columns of a quantity's row, in the order shown; Sound and Stop
// stand between Delay and Command.
constexpr Column kValueColumns[] = {
    {LimitField::kLow, "Low", 8, ""},
    {LimitField::kHigh, "High", 8, ""},
    {LimitField::kHysteresis, "Hysteresis", 7, "1%"},
    {LimitField::kDelay, "Delay", 6, "0"},
};
// Kept apart from kValueColumns because its column comes after the switches.
constexpr Column kCommandColumn{LimitField::kCommand, "Command", 24, ""};

// Parallel to kSwitchFields: index 0 titles the Sound column and index 1 the Stop column, so both
// arrays must keep the same order.
constexpr const char* kSwitchTitles[] = {"Sound", "Stop"};
constexpr LimitField kSwitchFields[] = {LimitField::kSound, LimitField::kStop};

// How a quantity's row is called where its fields are named.
QString RowName(std::size_t quantity) {
  // Refusals name the row this way: the quantity's name followed by its settings key in brackets.
  const limits::Quantity& q = limits::kQuantities[quantity];
  return FromLatin1(q.name) + QStringLiteral(" (") + FromLatin1(q.key) + QLatin1Char(')');
}

// Reasons come as Latin-1 text and are shown through FromLatin1.
QString Why(const Status& status) { return FromLatin1(status.reason()); }

}  // namespace

LimitsDialog::LimitsDialog(std::string settingsPath, Apply apply, QWidget* parent)
    : QDialog(parent), settingsPath_(std::move(settingsPath)), apply_(std::move(apply)) {
  UseDialogFrame(*this);
  setObjectName(QStringLiteral("limits"));
  setWindowTitle(QStringLiteral("Limits"));

  // Field widths are given in characters and turned into pixels by the advance of 'x': at 7 px, a
  // width of 8 gives 56 px.
  const int charWidth = fontMetrics().horizontalAdvance(QLatin1Char('x'));
  // Each field and switch is named after its settings key and filed under it in fields_ or
  // switches_, which Load, Shown, Field and Switch rely on.
  const auto makeField = [&](const std::string& key, int width, const char* hint) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromStdString(key));
    edit->setPlaceholderText(QString::fromLatin1(hint));
    edit->setMinimumWidth(charWidth * width);
    fields_[key] = edit;
    return edit;
  };
  const auto makeSwitch = [&](const std::string& key, const QString& text) {
    auto* box = new QCheckBox(text, this);
    box->setObjectName(QString::fromStdString(key));
    switches_[key] = box;
    return box;
  };

  // Rows = quantities; the unit after the name says what Low and High are in.
  auto* table = new QWidget;
  auto* grid = new QGridLayout(table);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(2);
  int column = 1;
  // Headers take columns from 1 on, since column 0 holds the quantity names; the header calls
  // below must follow the order in which each row adds its widgets.
  const auto header = [&](const char* title) {
    auto* label = new QLabel(QString::fromLatin1(title), table);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    grid->addWidget(label, 0, column++);
  };
  for (const Column& c : kValueColumns) header(c.title);
  for (const char* title : kSwitchTitles) header(title);
  header(kCommandColumn.title);
  for (std::size_t q = 0; q < limits::kQuantityCount; ++q) {
    const int row = static_cast<int>(q) + 1;
    const limits::Quantity& quantity = limits::kQuantities[q];
    QString name = FromLatin1(quantity.name);
    if (!quantity.unit.empty()) name += QStringLiteral(", ") + FromLatin1(quantity.unit);
    grid->addWidget(new QLabel(name, table), row, 0);
    // Reset for each row so its widgets line up under the headers: value columns, then Sound and
    // Stop, then Command.
    column = 1;
    for (const Column& c : kValueColumns) {
      grid->addWidget(makeField(limits::LimitKey(q, c.field), c.width, c.hint), row, column++);
    }
    for (const LimitField field : kSwitchFields) {
      // Row switches have no text of their own; the column header names them.
      grid->addWidget(makeSwitch(limits::LimitKey(q, field), {}), row, column++, Qt::AlignCenter);
    }
    grid->addWidget(makeField(limits::LimitKey(q, kCommandColumn.field), kCommandColumn.width,
                              kCommandColumn.hint),
                    row, column++);
  }
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(table);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setMinimumWidth(table->sizeHint().width() + 24);
  scroll->setMinimumHeight(table->sizeHint().height() / 2);

  auto* silence = new QGroupBox(QStringLiteral("Silent meter and lost line"), this);
  auto* silenceRows = new QGridLayout(silence);
  silenceRows->addWidget(
      makeSwitch(kSilenceAlarmKey, QStringLiteral("Alarm when no reading comes for")), 0, 0);
  silenceRows->addWidget(makeField(kSilenceKey, 10, "10s, or 5 sampling periods if longer"), 0,
                         1);
  silenceRows->addWidget(makeSwitch(kLineAlarmKey, QStringLiteral("Alarm when the line is lost")),
                         1, 0);
  auto* actions = new QHBoxLayout;
  actions->addWidget(new QLabel(QStringLiteral("Their alarms:"), silence));
  actions->addWidget(
      makeSwitch(limits::SilenceActionKey(LimitField::kSound), QStringLiteral("Sound")));
  actions->addWidget(
      makeSwitch(limits::SilenceActionKey(LimitField::kStop), QStringLiteral("Stop")));
  actions->addWidget(new QLabel(QStringLiteral("Command:"), silence));
  actions->addWidget(makeField(limits::SilenceActionKey(LimitField::kCommand),
                               kCommandColumn.width, kCommandColumn.hint),
                     1);
  // The actions row spans both columns of the group, below its two alarm rows.
  silenceRows->addLayout(actions, 2, 0, 1, 2);

  auto* note = new QLabel(
      QStringLiteral("Values in the unit shown, with SI prefixes (11.5, 250m, 4.7k); "
                     "Hysteresis as an amount or a percentage of the limit; Delay as a time "
                     "(2s, 500ms). Sound beeps until the alarm is acknowledged; Stop ends the "
                     "run; Command runs a program with its words (notify-send \"battery low\"). "
                     "OK puts the limits in force at once."),
      this);
  note->setWordWrap(true);

  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("limits_message"));
  message_->setWordWrap(true);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Messages are dark red, both the notice Load gives and the refusals OK gives.
  QPalette red = message_->palette();
  red.setColor(QPalette::WindowText, Qt::darkRed);
  message_->setPalette(red);

  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = box->button(QDialogButtonBox::Ok);
  connect(box, &QDialogButtonBox::accepted, this, &LimitsDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroll, 1);
  layout->addWidget(silence);
  layout->addWidget(note);
  layout->addWidget(message_);
  layout->addWidget(box);
  // Filled from the file as soon as the widgets exist.
  Load();
}

QLineEdit* LimitsDialog::Field(const std::string& key) const {
  const auto it = fields_.find(key);
  return it == fields_.end() ? nullptr : it->second;
}

QCheckBox* LimitsDialog::Switch(const std::string& key) const {
  const auto it = switches_.find(key);
  return it == switches_.end() ? nullptr : it->second;
}

void LimitsDialog::Load() {
  SettingsStore store(settingsPath_);
  // The texts as written; the switches as they are in force.
  for (const auto& [key, edit] : fields_) {
    // Each text field shows the stored string trimmed, not a value reparsed from it, so an entry
    // the parser rejects still shows as written.
    edit->setText(FromLatin1(store.GetString(limits::kLimitsSection, key, "")).trimmed());
  }
  // The switches come from the parsed settings instead, so they show what is in force.
  const limits::ReadLimits read = limits::ReadLimitSettings(store);
  const limits::LimitSettings& settings = read.settings;
  for (std::size_t q = 0; q < limits::kQuantityCount; ++q) {
    const limits::AlarmActions& actions = settings.quantities[q].actions;
    // at() is used because the constructor filed both switches of every quantity; a missing key
    // would throw.
    switches_.at(limits::LimitKey(q, LimitField::kSound))->setChecked(actions.sound);
    switches_.at(limits::LimitKey(q, LimitField::kStop))->setChecked(actions.stop);
  }
  switches_.at(limits::SilenceActionKey(LimitField::kSound))
      ->setChecked(settings.silence_actions.sound);
  switches_.at(limits::SilenceActionKey(LimitField::kStop))->setChecked(settings.silence_actions.stop);
  switches_.at(kSilenceAlarmKey)->setChecked(settings.silence_alarm);
  switches_.at(kLineAlarmKey)->setChecked(settings.line_alarm);
  QStringList notInForce;
  // Each problem the reader reported becomes one line under the heading; with none, the message is
  // empty.
  for (const Status& problem : read.problems) notInForce << Why(problem);
  message_->setText(notInForce.isEmpty()
                        ? QString()
                        : QStringLiteral("Not in force now:\n") + notInForce.join(QLatin1Char('\n')));
  // Tool tips left by an earlier refused OK are cleared.
  for (const auto& [key, edit] : fields_) edit->setToolTip({});
}

std::string LimitsDialog::Text(const std::string& key) const {
  return ToLatin1(fields_.at(key)->text().trimmed());
}

std::optional<limits::LimitSettings> LimitsDialog::Shown() {
  limits::LimitSettings settings;
  QStringList problems;
  QLineEdit* firstBad = nullptr;
  // Cleared first, so only the fields refused this time keep a tool tip.
  for (const auto& [key, edit] : fields_) edit->setToolTip({});
  // Says what is wrong with the field of `key`, under `name`.
  const auto refuse = [&](const std::string& key, const QString& name, const QString& why) {
    // Every problem is kept, not only the first, while the first refused field is remembered for
    // the focus.
    QLineEdit* edit = fields_.at(key);
    problems << name + QStringLiteral(": ") + why;
    edit->setToolTip(why);
    if (!firstBad) firstBad = edit;
  };
  // Reads the field of `key` with `parse`; nullopt when empty or refused.
  const auto read = [&](const std::string& key, const QString& name,
                        auto parse) -> std::optional<std::decay_t<decltype(*parse({}))>> {
    const QString shown = fields_.at(key)->text().trimmed();
    if (shown.isEmpty()) return std::nullopt;
    // Kept as Latin-1: anything beyond it would be stored as another text.
    if (FromLatin1(ToLatin1(shown)) != shown) {
      // A character outside Latin-1 does not survive ToLatin1 then FromLatin1, so the round trip
      // is compared before parsing.
      refuse(key, name, QStringLiteral("\"%1\" holds characters the settings file cannot keep")
                            .arg(shown));
      return std::nullopt;
    }
    auto value = parse(Text(key));
    if (!value.ok()) {
      // The parser's own reason becomes both the tool tip and a line of the message.
      refuse(key, name, Why(value.status()));
      return std::nullopt;
    }
    return *std::move(value);
  };
  // Serves the quantity rows and the silence group alike: keyOf maps a field to that row's key,
  // and the command is kept only when its field parses.
  const auto readActions = [&](const auto& keyOf, const QString& name) {
    limits::AlarmActions actions;
    actions.sound = switches_.at(keyOf(LimitField::kSound))->isChecked();
    actions.stop = switches_.at(keyOf(LimitField::kStop))->isChecked();
    if (auto words = read(keyOf(LimitField::kCommand), name + QStringLiteral(" Command"),
                          limits::ParseCommandText)) {
      actions.command = std::move(*words);
    }
    return actions;
  };

  for (std::size_t q = 0; q < limits::kQuantityCount; ++q) {
    limits::QuantityLimits& limits = settings.quantities[q];
    const QString row = RowName(q);
    const auto key = [q](LimitField field) { return limits::LimitKey(q, field); };
    limits.low = read(key(LimitField::kLow), row + QStringLiteral(" Low"), limits::ParseSiValue);
    limits.high = read(key(LimitField::kHigh), row + QStringLiteral(" High"), limits::ParseSiValue);
    // Checked only when both parse: Low 5 with High 5 is refused, the tool tip going on the Low
    // field and the message naming the row alone.
    if (limits.low && limits.high && *limits.low >= *limits.high) {
      refuse(key(LimitField::kLow), row,
             QStringLiteral("Low %1 is not below High %2")
                 .arg(FromLatin1(limits::SiText(*limits.low)),
                      FromLatin1(limits::SiText(*limits.high))));
    }
    // Hysteresis and Delay keep the LimitSettings defaults when their field is empty or refused.
    if (auto h = read(key(LimitField::kHysteresis), row + QStringLiteral(" Hysteresis"),
                      limits::ParseHysteresis)) {
      limits.hysteresis = *h;
    }
    if (auto d =
            read(key(LimitField::kDelay), row + QStringLiteral(" Delay"), limits::ParseDuration)) {
      limits.delay = *d;
    }
    limits.actions = readActions(key, row);
  }
  const QString silence = QStringLiteral("Silence");
  settings.silence = read(kSilenceKey, silence, limits::ParseDuration);
  // An empty Silence field stays nullopt; only an explicit zero is refused.
  if (settings.silence && settings.silence->count() == 0) {
    refuse(kSilenceKey, silence,
           QStringLiteral("0 would be an alarm at every tick; untick the alarm to turn it off"));
  }
  settings.silence_alarm = switches_.at(kSilenceAlarmKey)->isChecked();
  settings.line_alarm = switches_.at(kLineAlarmKey)->isChecked();
  settings.silence_actions =
      readActions([](LimitField field) { return limits::SilenceActionKey(field); }, silence);

  // Any refusal returns nullopt with all problems listed; firstBad is set by each refuse call, so
  // it is never null here.
  if (!problems.isEmpty()) {
    message_->setText(problems.join(QLatin1Char('\n')));
    firstBad->setFocus();
    firstBad->selectAll();
    return std::nullopt;
  }
  return settings;
}

void LimitsDialog::accept() {
  const std::optional<limits::LimitSettings> settings = Shown();
  // Nothing is stored and the dialog stays open; Shown has already said why.
  if (!settings) return;
  SettingsStore store(settingsPath_);
  if (const Status stored = limits::WriteLimitSettings(store, *settings); !stored.ok()) {
    // A failed write keeps the dialog open and applies nothing, so apply_ never gets limits the
    // file does not hold.
    message_->setText(QStringLiteral("Not saved, not in force: ") + Why(stored));
    return;
  }
  message_->clear();
  // Applied only after a successful write, and the dialog then closes.
  apply_(*settings);
  QDialog::accept();
}

}  // namespace ql
