#pragma once
// The one Qt application of a benchmark program that draws: on the
// offscreen platform unless QT_QPA_PLATFORM names another.

#include <QtGlobal>

namespace ql::bench {

// `App` is QGuiApplication or QApplication; made at the first call.
template <class App>
App& OffscreenApp() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static App* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new App(argc, argv);
  }();
  return *app;
}

}  // namespace ql::bench
