// The three stored settings (port, sampling time, dB reference): read when
// the view is created, changed by the Setup commands, written to the store
// the moment they change and shown in the status bar and the menus.

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "base/blanks.h"
#include "run/format_text.h"
#include "run/ids.h"
#include "run/qarn_view.h"
#include "run/settings_tables.h"

namespace ql {

namespace {

constexpr char kPortSection[] = "COMM";
constexpr char kPortKey[] = "Port";
constexpr char kDbSection[] = "Db";
constexpr char kDbKey[] = "Ref";
constexpr char kSamplingSection[] = "Sampling Time";
constexpr char kSamplingCodeKey[] = "Current";
constexpr char kSamplingTextKey[] = "Use display";

constexpr int kDefaultPort = 1;
constexpr int kDefaultDbRef = 600;
constexpr int kDefaultSamplingCode = 20;
constexpr char kDefaultSamplingText[] = "  1 SEC";

// A choice the store could not write still holds until the program ends;
// the store said at startup when its file cannot be written at all.
void KeepForSession(const Status& stored) { static_cast<void>(stored); }

static_assert(kSamplingChoices.size() == CQarnView::kSamplingCommands);
static_assert(kDbChoices.size() == CQarnView::kDbCommands);

}  // namespace

void CQarnView::ReadSettings() {
  m_rsCom.m_nComPort = m_store.GetInt(kPortSection, kPortKey, kDefaultPort);
  m_link.SetPort(PortNumber());

  // A reference the menu does not offer (0 or below gives no level at all)
  // is refused as --db-ref refuses it.
  m_nDbRefOhm = m_store.GetInt(kDbSection, kDbKey, kDefaultDbRef);
  std::optional<std::size_t> dbChoice = FindDbChoice(m_nDbRefOhm);
  m_strDbProblem.clear();
  if (!dbChoice) {
    m_strDbProblem =
        FormatText("%s=%d in section \"%s\" is no dB reference of the menu; %d Ohm is used", kDbKey,
                   m_nDbRefOhm, kDbSection, kDefaultDbRef);
    m_nDbRefOhm = kDefaultDbRef;
    dbChoice = FindDbChoice(m_nDbRefOhm);
  }
  m_fDbRefKOhm = static_cast<float>(m_nDbRefOhm * 0.001);
  m_bDbCheck.fill(0);
  if (dbChoice) m_bDbCheck[*dbChoice] = 1;

  // Any code that is a period counts 50 ms steps, one of the menu's or not.
  int code = m_store.GetInt(kSamplingSection, kSamplingCodeKey, kDefaultSamplingCode);
  m_strSamplingText = m_store.GetString(kSamplingSection, kSamplingTextKey, kDefaultSamplingText);
  m_strSamplingProblem.clear();
  if (!UsableSamplingCode(code)) {
    m_strSamplingProblem =
        FormatText("%s=%d in section \"%s\" is no sampling time; %s is used", kSamplingCodeKey,
                   code, kSamplingSection, std::string(TrimBlanks(kDefaultSamplingText)).c_str());
    code = kDefaultSamplingCode;
    m_strSamplingText = kDefaultSamplingText;
  }
  m_rsCom.m_nSampling = code;
  m_link.SetPeriod(SamplingPeriod(code));
  m_bSamplingCheck.fill(0);
  for (std::size_t i = 0; i < kSamplingChoices.size(); ++i) {
    if (kSamplingChoices[i].code == code) m_bSamplingCheck[i] = 1;
  }
}

void CQarnView::WriteStatusPanes() {
  m_host.status.SetPaneText(pane::kFileName, "NONAME");
  m_host.status.SetFilePath({});
  ShowDbPane();
  m_host.status.SetPaneText(pane::kSampling, m_strSamplingText);
  ShowPortPane();
}

std::vector<std::string> CQarnView::SettingsProblems() const {
  std::vector<std::string> problems;
  for (const std::string* problem : {&m_strDbProblem, &m_strSamplingProblem}) {
    if (!problem->empty()) problems.push_back(*problem);
  }
  return problems;
}

// The stored port as the link, the menus and the user number it (0 -> COM1).
int CQarnView::PortNumber() const {
  return m_rsCom.m_nComPort < INT_MAX ? m_rsCom.m_nComPort + 1 : INT_MAX;
}

void CQarnView::ShowPortPane() {
  m_host.status.SetPaneText(
      pane::kPort, FormatText("COM %1lld", static_cast<long long>(m_rsCom.m_nComPort) + 1));
}

void CQarnView::ShowDbPane() {
  m_host.status.SetPaneText(pane::kDbRef, FormatText("%4d Ohm", m_nDbRefOhm));
}

void CQarnView::DbReferenceChanged() {
  if (m_bDb) m_host.controls.SetControlText(ctl::kDbRefText, FormatText("%d OHM", m_nDbRefOhm));
}

void CQarnView::OnSetupComPort() {
  int selPort = m_rsCom.m_nComPort;
  if (!m_host.dialogs.RunPortDialog(selPort)) return;
  m_rsCom.m_nComPort = selPort;
  KeepForSession(m_store.WriteInt(kPortSection, kPortKey, selPort));
  // A run, paused or not, goes on reading the port it opened: the pane
  // keeps naming that one until the run stops.
  if (m_bRunning) {
    m_host.status.SetPaneText(pane::kMessage,
                              FormatText("COM %d is used from the next Start", PortNumber()));
    return;
  }
  UsePortSetting();
}

void CQarnView::UsePortSetting() {
  m_link.SetPort(PortNumber());
  ShowPortPane();
}

bool CQarnView::OnSamplingCommand(int id) {
  for (std::size_t i = 0; i < kSamplingChoices.size(); ++i) {
    const SamplingChoice& choice = kSamplingChoices[i];
    if (choice.command != id) continue;
    const long long beforeMs = SamplingMs();
    m_link.SetPeriod(SamplingPeriod(choice.code));
    m_rsCom.m_nSampling = choice.code;
    KeepForSession(m_store.WriteInt(kSamplingSection, kSamplingCodeKey, choice.code));
    KeepForSession(m_store.WriteString(kSamplingSection, kSamplingTextKey, choice.text));
    m_strSamplingText = choice.text;
    m_strSamplingProblem.clear();
    m_host.status.SetPaneText(pane::kSampling, m_strSamplingText);
    m_bSamplingCheck.fill(0);
    m_bSamplingCheck[i] = 1;
    if (m_bRunning && SamplingMs() != beforeMs) {
      JournalEvent(RunEventKind::kSamplingChanged, std::to_string(SamplingMs()));
    }
    return true;
  }
  return false;
}

bool CQarnView::OnDbCommand(int id) {
  if (id < cmd::kDbRefFirst || id > cmd::kDbRefLast) return false;
  const std::size_t i = static_cast<std::size_t>(id - cmd::kDbRefFirst);
  m_nDbRefOhm = kDbChoices[i].ohms;
  m_fDbRefKOhm = kDbChoices[i].kiloOhms;
  m_strDbProblem.clear();
  DbReferenceChanged();
  KeepForSession(m_store.WriteInt(kDbSection, kDbKey, m_nDbRefOhm));
  ShowDbPane();
  m_bDbCheck.fill(0);
  m_bDbCheck[i] = 1;
  return true;
}

}  // namespace ql
