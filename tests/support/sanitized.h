// tests/support/sanitized.h
//
// QEVRA_TEST_SANITIZED is defined when the tests are built with AddressSanitizer or
// ThreadSanitizer, whose own bookkeeping would swamp a bound on a job's memory or time:
// the tests of such bounds leave themselves out then.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QEVRA_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QEVRA_TEST_SANITIZED 1
#endif
#endif
