// Small helpers every suite uses: readable output of engine strings in test failures.
#pragma once

#include <ostream>
#include <string>
#include "CoreMinimal.h"

/** The text as UTF-8, for exact (case-sensitive) comparisons: EXPECT_EQ(Utf8(Text), "..."). */
inline std::string Utf8(const FString& Text) { return Text.ToUtf8(); }
inline std::string Utf8(const TCHAR* Text) { return FString(Text).ToUtf8(); }

inline void PrintTo(const FString& Text, std::ostream* Out) { *Out << '"' << Text.ToUtf8() << '"'; }
