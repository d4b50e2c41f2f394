#pragma once
// Jump to a date: the row of a shown conversation to focus for a chosen day.
#include "store/Database.h"

#include <QDate>

namespace store {

class PagedRows;

// The first message on or after `day` (by its shown local time, time0), or the last one
// before it when none is on or after; the earliest such message when several are, first
// in the rows' order on equal times. -1 for no rows.
int rowForDate(const ResultTable& rows, const QDate& day);

// The days of the first and the last message of shown rows, which are in time order (either
// way), by their shown local time (time0): where the date boxes of a conversation start.
// False, leaving both alone, when the end rows show no date.
bool daySpan(const ResultTable& rows, QDate* first, QDate* last);
bool daySpan(const PagedRows& rows, QDate* first, QDate* last);  // two rows' pages read

}  // namespace store
