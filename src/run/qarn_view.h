#pragma once
// CQarnView is the measuring window without a window: it holds the state of
// the measurement run (m_bIdle, m_nLineCount, ...) and carries out the
// window's commands, its 50 ms timer tick, its repaints and its printing as
// plain methods. What it needs from around it comes through four seams: the
// FormHost (the parts of a face: controls, list of readings, status bar and
// message boxes, dialogs, the meter panel's Canvas, the window's timer), the
// ProfileStore (settings), the WallClock (time of a sample, read once for
// its list line and its journal record) and the SerialLine the meter link
// reads. The samples are paced by a monotonic clock (link/pace_clock.h),
// the steady clock unless a test sets its own.
//
// The faces forward every command id of run/ids.h to OnCommand and refresh
// the enabled and checked state of their actions from OnUpdateCommand after
// every command and tick. Everything runs on one thread.
//
// A face may also hand it recording sinks (JournalSink: the journal first,
// then whatever else records the run) with a WallClock; each is told of every
// recorded sample and every run event, and the hookup's clock then times the
// whole run, list lines included. Without sinks nothing is recorded.
//
// The four seams must outlive the view. Call OnCreate, then OnInitialUpdate,
// before anything else.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/line_source.h"
#include "base/list_line.h"
#include "decode/classify.h"
#include "decode/lcd_decoder.h"
#include "graph/graph_values.h"
#include "graph/display_form.h"
#include "graph/graph_picture.h"
#include "link/com_qv7300.h"
#include "link/meter_silence.h"
#include "run/fonts.h"
#include "run/form_host.h"
#include "run/journal_sink.h"
#include "print/report.h"
#include "run/extremes.h"
#include "run/meter_watch.h"
#include "run/profile_store.h"
#include "run/reading_list.h"

namespace ql {

class Canvas;
namespace test_support {
struct ViewProbe;
}

// The message box for a list or file with no reading to show, draw or print.
inline constexpr char kNoDataText[] = "Data not exist !";

class CQarnView {
 public:
  // Values in the panel's averaging window; a fact of its own, not the
  // graph's 500 lines.
  static constexpr int kWindowSize = 500;
  static constexpr int kGraphSize = static_cast<int>(kGraphValueCount);
  static constexpr int kDisplayFieldSize = 48;  // any float or level printed, and NUL
  static constexpr int kFileNameSize = 100;
  static constexpr int kLineLength = static_cast<int>(list_line::kLength);
  static constexpr int kSamplingCommands = 5;
  static constexpr int kDbCommands = 15;
  // The range of a list whose lines so far are all overloads.
  static constexpr int kNoListRange = -1;

  CQarnView(FormHost host, ProfileStore& store, WallClock& clock, SerialLine& line);
  virtual ~CQarnView() = default;
  CQarnView(const CQarnView&) = delete;
  CQarnView& operator=(const CQarnView&) = delete;

  // Creation: reads the settings, writes the status-bar panes, makes the
  // fonts and starts the 50 ms timer. Returns 0.
  int OnCreate();
  void OnInitialUpdate();

  // Run control.
  void OnRunStart();
  void OnRunPause();
  void OnRunStop();
  void OnSetupComPort();
  // Returns true iff the command they guard is enabled.
  bool OnUpdateIdle() const { return m_bIdle != 0; }
  bool OnUpdateRunning() const { return m_bRunning != 0; }
  bool OnUpdateRecording() const { return m_bRecording != 0; }
  bool OnUpdateFileSave() const { return m_bCanSave != 0; }
  // Whether the meter of the running run is heard, for the face's indicator.
  MeterState MeterStateNow() const;

  // The 50 ms tick: the sampling cycle.
  void OnTimer();

  // Mode buttons.
  void OnButtonRel();
  void OnButtonPeakHold();
  void OnButtonMinMax();
  void OnButtonDb();

  // Display forms and drawing.
  void SetDisplayForm(int nForm);
  void OnViewBar();
  void OnViewLine();
  void OnViewText();
  void DrawTrendGraph();
  void DrawGraphFile();
  // The repaint hook.
  void OnDraw();

  // Settings commands: `id` is one of cmd::kSampling500ms .. kSampling10s,
  // or cmd::kDbRefFirst .. kDbRefLast. Returns false for any other id.
  bool OnSamplingCommand(int id);
  bool OnDbCommand(int id);

  // Data files.
  void OnFileOpen();
  void OnFileSave();
  // Shows `lines` (a part of a run the journal kept) in the list as if they
  // had just been recorded: drawn as a line graph as after File Open, and
  // File Save writes them as a new file. Ignored unless OnUpdateIdle().
  void LoadRecordedLines(ReadingList lines);

  // Printing: the page count of a job (of the list as it is), then each
  // page from 1.
  int OnPreparePrinting();
  // What to tell the user before a job prints: which lines the report
  // covers when the list holds more; empty otherwise.
  std::string ReportCoverage() const;
  void OnPrint(Canvas& canvas, int page);
  virtual void PrintPageNumber(Canvas& canvas, int page);

  // Carries out the command or button `id` (run/ids.h). Returns true iff it
  // is one of the view's commands and was enabled; disabled commands are
  // ignored.
  bool OnCommand(int id);
  struct CommandState {
    bool enabled = true;
    bool checked = false;
  };
  // The menu state of `id`; ids the view does not handle are enabled and
  // unchecked.
  CommandState OnUpdateCommand(int id) const;

  // The list of readings as lines.
  const ReadingList& Lines() const { return m_list; }
  // What the faces show or report of the state (read only).
  // The lines the last stop, save, open or printed page took in.
  int LineCount() const { return m_nLineCount; }
  // FORM_NONE .. FORM_GRAPHFILE (graph/display_form.h).
  int DisplayForm() const { return m_nDisplayForm; }
  // The title of the current data file; "NONAME" until one is named.
  const char* FileName() const { return m_szFileName; }
  // The sampling commands checked in the menu, 500 ms to 10 s; none is when
  // the stored code is none of the five.
  const std::array<int, kSamplingCommands>& SamplingChecks() const { return m_bSamplingCheck; }
  const CRScom& PortSettings() const { return m_rsCom; }
  // The stored settings OnCreate could not use, each named with its key,
  // its value and the default used instead, for the face to tell; a setting
  // chosen since by its command is no longer one.
  std::vector<std::string> SettingsProblems() const;
  const CComQV7300& Link() const { return m_link; }
  // The clock the samples are paced by; the faces keep the steady clock the
  // view starts with. `clock` must outlive the view or be replaced first.
  void SetPaceClock(const PaceClock& clock) { m_link.SetPaceClock(clock); }
  // Hands every byte the link reads to `tap` (a raw capture); null stops it.
  // `tap` must outlive the view or be replaced first.
  void SetByteTap(ByteTap* tap) { m_link.SetByteTap(tap); }

  // Where the view reports its runs: every sample and event goes to each
  // sink in turn, in the order given (RecordingHookupFor in
  // run/recording_hookup.h makes a face's). The sinks and the clock must
  // outlive the view, or be replaced first; no sinks turn recording off.
  struct RecordingHookup {
    std::vector<JournalSink*> sinks;
    WallClock* clock = nullptr;
    std::string programVersion;
    std::string face;                        // "gui" or "cli"
    std::function<std::string()> devicePath;  // the open line's device
  };
  void SetRecording(RecordingHookup hookup) { m_recording = std::move(hookup); }
  // The port as the user numbers it (1 = COM1), from the settings.
  int PortNumber() const;

 private:
  // Tests reach the members by name through it (tests/support/view_probe.h).
  friend struct test_support::ViewProbe;

  // Run state.
  int m_bIdle = 1;
  int m_bRunning = 0;
  int m_bRecording = 0;
  int m_bCanSave = 0;
  int m_nLineCount = 0;
  char m_szFileName[kFileNameSize] = "NONAME";  // title of the current data file

  // Display forms, trend graph and graph-file picture.
  int m_nDisplayForm = FORM_NONE;
  int m_bGraphLoaded = 0;
  GraphPicture m_GraphBuf{};
  GraphValues m_fGraphValue{};
  int m_nGraphStart = 0;
  int m_nGraphLength = kGraphSize;
  char m_szGraphLabel[10] = {};
  int m_nLinesPerPage = 45;
  std::uint8_t m_nDeferredRedraw = 0;  // one more graph draw at the next idle tick

  // Port settings and the meter link.
  CRScom m_rsCom;
  CComQV7300 m_link;

  // The current reading. m_lcd keeps the function code from frame to frame.
  LcdTexts m_lcd;
  char m_chClass = 0;
  char m_szDisplay[kDisplayFieldSize] = "      ";  // as the panel shows it, after the modes
  char m_szUnit[8] = "    ";                       // as the panel shows it, after the modes
  char m_szPrefix[4] = "   ";                      // the prefix field, always blanks
  // The panel's 6- and 4-character fields beside the reading. Nothing the
  // meter sends fills them, so they stay blank; they are still shown and
  // written into every list line (list_line::kField6, kField4), which keeps
  // the columns that files, the report and the graph's diode scale read.
  char m_szField6[7] = "      ";
  char m_szField4[5] = "    ";

  // Sample store.
  // The list holds lines opened from a file or the journal, not the
  // running run's: a run resumed after them starts a list of its own.
  int m_bListFromFile = 0;
  char m_chListClass = 0;  // class of the lines now in the list; 0 = none
  char m_szListUnit[5] = "    ";
  int m_nListDecimals = 0;
  // The statistics took a line of this list (they start at its second line).
  int m_bStatsStarted = 0;
  float m_fValue = 0.0f;
  double m_dWindowSum = 0.0;
  float m_fWindowCount = 0.0f;                  // 0 .. 500, a whole number
  std::array<float, kWindowSize> m_afWindow{};  // slot 0 oldest

  // Reading modes.
  int m_bRel = 0;
  int m_bRelCapture = 0;
  float m_fRelRef = 0.0f;       // in the unit of the reading it was taken from
  double m_dRelRefFactor = 1.0;  // that unit's Reading::factor
  char m_chRelRefClass = 0;      // that reading's class
  char m_szRelRefText[11] = {};
  char m_szRelRefUnit[11] = {};
  int m_bPeakHold = 0;
  Extremes m_peak;
  int m_bMinMax = 0;
  Extremes m_minMax;
  int m_bDb = 0;
  int m_nDbRefOhm = 600;
  float m_fDbRefKOhm = 0.6f;
  float m_fDbValue = 0.0f;

  // Settings shown in the menus and the status bar.
  std::string m_strSamplingText;
  // What ReadSettings found unusable in the store and the default it used
  // instead; empty when all was well or the setting was chosen since.
  std::string m_strDbProblem;
  std::string m_strSamplingProblem;
  std::array<int, kSamplingCommands> m_bSamplingCheck{};  // 500 ms, 1, 2, 5, 10 s
  std::array<int, kDbCommands> m_bDbCheck{};              // 2 .. 1000 Ohm

  // Fonts, made by OnCreate.
  FontDesc m_fontPanel;
  FontDesc m_fontLarge;
  FontDesc m_fontLargeGreek;
  FontDesc m_fontVertical;
  FontDesc m_fontList;

  // Remembered paths of the file dialogs.
  std::string m_strOpenPath;
  std::string m_strSavePath;

  // "Data not exist !" was shown since the list or the display form last
  // changed; a repaint does not show it again.
  int m_bNoDataShown = 0;
  // The user was told that the meter connection was lost, and it is not
  // back yet.
  int m_bLineLostShown = 0;

  // The journal: whether lines went to the journal since the list was last
  // cleared (a clearing then ends a part), and whether the meter's silence
  // was told, when the link had taken m_nSilentFrames frames.
  int m_bJournalPartOpen = 0;
  // What the open part measures, worked out at its first sample: it holds
  // until the list is cleared, so no later tick works it out again.
  PartInfo m_journalPart;
  int m_bSilenceTold = 0;
  std::uint64_t m_nSilentFrames = 0;

  // Settings.
  void ReadSettings();
  void WriteStatusPanes();
  void ShowPortPane();
  // The stored port becomes the link's and the pane's.
  void UsePortSetting();
  void ShowDbPane();
  void DbReferenceChanged();

  // Sampling cycle.
  bool CheckLineLost();
  // True iff the line is lost on this tick; tries it again (about once a
  // second) and tells of it when it is back. A tick that brings it back
  // reads nothing.
  bool LineDown();
  void LineBack();
  void UpdatePanel(Canvas* canvas, const Reading& reading);

  // Sample store.
  // `time` is the sample's one clock reading.
  void BuildListLine(const Reading& reading, WallTime time, char (&line)[kLineLength + 1]);
  void RecordSample(const Reading& reading, WallTime time, const char* line);
  void ClearForNoClass();
  // Clears the list, and the next sample starts it whatever it measures.
  void StartNewList(const char* why);
  // `why` is told to the journal when the list held lines of the run.
  void ClearList(const char* why);
  void AddWindowValue(float value);

  // The clock that times the run: the recording hookup's when it has sinks.
  WallClock& RunClock();
  // The sampling setting as its menu names it, in ms.
  long long SamplingMs() const;

  // Recording feed; each does nothing without a sink.
  void JournalBeginRun();
  void JournalRecord(const Reading& reading, WallTime time, const char* line);
  void JournalEvent(RunEventKind kind, std::string detail = {});
  void JournalListCleared(const char* why);
  // Tells once when the meter falls silent as MeterStateNow() says, and
  // once when its next frame comes; called on every tick.
  void JournalMeterSilence();

  // Reading modes (tick side).
  void ApplyModes(const Reading& reading);
  void ApplyExtremes(const Reading& reading);
  void ApplyRelative(const Reading& reading);
  void ApplyDb(const Reading& reading);
  struct DbForm;
  void ApplyDbForm(const Reading& reading, const DbForm& form);
  // The relative reference in the unit whose factor is `factor`.
  double RelReference(double factor) const;
  // Writes the MAX and MIN boxes `maxId` and `minId` of `extremes` as the
  // panel shows a reading, before the dB mode.
  void ShowExtremes(const Reading& reading, const Extremes& extremes, int maxId, int minId);
  // Mean of the averaging window; 0 when it is empty.
  double WindowAverage() const;

  // Printing.
  ReportContext PrintContext() const;

  // Files.
  void SetFileTitle(const std::string& path);
  // The list's lines are in no file yet: the file-name pane says "NONAME".
  void ShowUnnamed();
  // The list was filled (redraw held back): select its last line, redraw,
  // and show it as a line graph.
  void ShowFilledList();

  FormHost m_host;
  ProfileStore& m_store;
  WallClock& m_clock;
  ReadingList m_list;
  MeterSilence m_meterSilence;
  RecordingHookup m_recording;
};

}  // namespace ql
