// jobs/docx_file.h
//
// The Word kind: its reader (docx_reader.h) and its writer (docx_writer.h).
#pragma once

#include "jobs/docx_reader.h"
#include "jobs/docx_writer.h"
