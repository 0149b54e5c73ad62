/*
 * Makes the journal's random id and stores or reads it in the one-row table journal_info, always
 * under one = 1. NewJournalId fills 16 bytes from std::random_device, forces the version and
 * variant bits and prints the bytes as hex with a dash before bytes 4, 6, 8 and 10, giving the
 * 8-4-4-4-12 form. ReadJournalId tells a missing row (NotFound) from a failed read (IoError).
 */
#include "journal/journal_id.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>

#include "journal/journal_db.h"

namespace ql::journal {

std::string NewJournalId() {
  std::random_device random;
  std::array<std::uint8_t, 16> bytes{};
  // Each draw gives one byte; only its low 8 bits are kept.
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random() & 0xFF);
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(bytes[i]));
    text += hex;
  }
  return text;
}

Status StoreNewJournalId(sqlite3* db) {
  Statement insert(db, "INSERT INTO journal_info(one, id) VALUES(1, ?1)");
  const std::string id = NewJournalId();
  if (insert.Ok()) {
    sqlite3_bind_text(insert.Get(), 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
    if (sqlite3_step(insert.Get()) == SQLITE_DONE) return Status::Ok();
  }
  return Status::IoError(std::string("cannot give the journal its id: ") + sqlite3_errmsg(db));
}

StatusOr<std::string> ReadJournalId(sqlite3* db) {
  Statement query(db, "SELECT id FROM journal_info WHERE one = 1");
  // A statement that could not be prepared is handled as a failed step, so its message also comes
  // from sqlite3_errmsg.
  const int stepped = query.Ok() ? sqlite3_step(query.Get()) : SQLITE_ERROR;
  if (stepped == SQLITE_ROW) return ColumnText(query.Get(), 0);
  if (stepped == SQLITE_DONE) return Status::NotFound("the journal has lost its id");
  return Status::IoError(std::string("cannot read the journal's id: ") + sqlite3_errmsg(db));
}

}  // namespace ql::journal
