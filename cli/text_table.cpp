/*
 * Collects columns and rows, then prints them aligned. Add every column before the first row: a
 * row is fitted to the columns known when it is added, and Print reads one cell per column from
 * each row.
 */
#include "cli/text_table.h"
#include "cli/terminal_text.h"

#include <algorithm>

#include "cli/command_line.h"

namespace qvl::cli {

void TextTable::AddColumn(const std::string& title, Align align) {
  m_titles.push_back(title);
  m_aligns.push_back(align);
}

namespace {

// Columns on a terminal: one per character, not per byte.
std::size_t Width(const std::string& text) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so C3 A9 counts as one.
  std::size_t width = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  return width;
}

}  // namespace

void TextTable::AddRow(std::vector<std::string> cells) {
  // Missing cells become empty and surplus ones are dropped.
  cells.resize(m_titles.size());
  // Escaping comes before measuring, as it widens a cell: a line break becomes two characters.
  for (std::string& cell : cells) cell = TerminalText(cell);
  m_rows.push_back(std::move(cells));
}

void TextTable::Print(std::ostream& out) const {
  std::vector<std::size_t> widths(m_titles.size());
  for (std::size_t c = 0; c < m_titles.size(); ++c) {
    widths[c] = Width(m_titles[c]);
    for (const auto& row : m_rows) widths[c] = std::max(widths[c], Width(row[c]));
  }
  auto printRow = [&](const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (c > 0) line += "  ";
      const std::string pad(widths[c] - Width(cells[c]), ' ');
      line += m_aligns[c] == Align::Right ? pad + cells[c] : cells[c] + pad;
    }
    // On a line of blanks only, npos + 1 wraps to 0 and the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << '\n';
  };
  printRow(m_titles);
  for (const auto& row : m_rows) printRow(row);
}

}  // namespace qvl::cli
