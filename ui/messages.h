// ui/messages.h
//
// Job outcomes and batch statuses -> the texts the tool windows show. Every switch lists
// every value, so a new kind of failure cannot go without its message.
#pragma once

#include <QString>

#include "jobs/batch.h"
#include "jobs/outcome.h"

namespace qevra::ui {

// The single-file tool's detailed message for a failed outcome: the text shown under its
// "Error" label. Empty for kDone, and for the kinds that show the general error instead.
QString SingleFileErrorText(jobs::Outcome outcome);

// A file's outcome in the single-file tool's words, for the batch tools' details list:
// "正常終了", or the failure's message.
QString OutcomeText(jobs::Outcome outcome);

// The batch tools' summary lines.
QString BatchEncryptSummary(jobs::BatchStatus status);
QString BatchDecryptSummary(jobs::DecryptStatus status);

}  // namespace qevra::ui
