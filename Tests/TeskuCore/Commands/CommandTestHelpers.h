// Helpers of the command suites: JSON from text, JSON to condensed UTF-8, and a fixture that leaves
// the process-wide registry empty and unhooked around each test.
#pragma once

#include <string>
#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Dom/JsonObject.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "TeskuTestHelpers.h"

/** The object written in the text; fails the test (and answers null) when it is not one. */
inline TSharedPtr<FJsonObject> JsonObject(const char* Utf8Text)
{
	TSharedPtr<FJsonObject> Object;
	const bool bRead = FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(UTF8_TO_TCHAR(Utf8Text))), Object);
	EXPECT_TRUE(bRead) << Utf8Text;
	return Object;
}

/** The object as condensed JSON, in UTF-8, for exact comparisons. */
inline std::string Condensed(const TSharedPtr<FJsonObject>& Object)
{
	if (!Object.IsValid())
	{
		return "<null>";
	}
	FString Text;
	FJsonSerializer::Serialize(Object.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
	return Utf8(Text);
}

/** A command handler that answers no result. */
inline FTeskuCommandResult Nothing(const TSharedPtr<FJsonObject>&)
{
	return MakeValue(TSharedPtr<FJsonObject>());
}

/** An empty registry with no hooks before and after each test. */
class FRegistryTest : public testing::Test
{
protected:
	void SetUp() override { Clear(); }
	void TearDown() override { Clear(); }

	static FTeskuCommandRegistry& Registry() { return FTeskuCommandRegistry::Get(); }

	static void Clear()
	{
		Registry().Reset();
		Registry().SetUndoHook(nullptr);
		Registry().SetInterceptor(nullptr);
	}
};
