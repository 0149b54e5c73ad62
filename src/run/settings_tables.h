#pragma once
// The Setup menu's choices: sampling times and dB reference impedances, in
// menu order. The view applies them; the CLI's options and the GUI's menus
// look them up here.

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

#include "run/ids.h"

namespace ql {

struct SamplingChoice {
  int command;
  int code;          // the period in units of 50 ms, as stored
  const char* text;  // as shown in the status bar; the menu shows it unpadded
};

// A sampling code counts 50 ms steps (the view's timer tick). Every code is
// its period, the five of the menu as any other stored one; the samples are
// paced by the clock, not by counting ticks (link/frame_pacer.h).
inline constexpr std::chrono::milliseconds kSamplingCodeStep{kViewTimerMs};

constexpr std::chrono::milliseconds SamplingPeriod(int code) { return code * kSamplingCodeStep; }

// A stored code is usable iff it is a period at all.
constexpr bool UsableSamplingCode(int code) { return code > 0; }

inline constexpr std::array<SamplingChoice, 5> kSamplingChoices{{
    {cmd::kSampling500ms, 10, "500 mSEC"},
    {cmd::kSampling1s, 20, "  1 SEC"},
    {cmd::kSampling2s, 40, "  2 SEC"},
    {cmd::kSampling5s, 100, "  5 SEC"},
    {cmd::kSampling10s, 200, " 10 SEC"},
}};

struct DbChoice {
  int ohms;
  float kiloOhms;
  const char* text;  // the menu's text
};

// Commands cmd::kDbRefFirst + i, in order.
inline constexpr std::array<DbChoice, 15> kDbChoices{{
    {2, 0.002f, "2 Ohm"},     {4, 0.004f, "4 Ohm"},     {8, 0.008f, "8 Ohm"},
    {16, 0.016f, "16 Ohm"},   {50, 0.05f, "50 Ohm"},    {75, 0.075f, "75 Ohm"},
    {93, 0.093f, "93 Ohm"},   {110, 0.11f, "110 Ohm"},  {125, 0.125f, "125 Ohm"},
    {135, 0.135f, "135 Ohm"}, {150, 0.15f, "150 Ohm"},  {300, 0.3f, "300 Ohm"},
    {600, 0.6f, "600 Ohm"},   {900, 0.9f, "900 Ohm"},   {1000, 1.0f, "1000 Ohm"},
}};

// The index in kDbChoices of the reference of `ohms`; nullopt for any other
// value: a reference is one of the menu's, wherever it comes from.
constexpr std::optional<std::size_t> FindDbChoice(long long ohms) {
  for (std::size_t i = 0; i < kDbChoices.size(); ++i) {
    if (kDbChoices[i].ohms == ohms) return i;
  }
  return std::nullopt;
}

}  // namespace ql
