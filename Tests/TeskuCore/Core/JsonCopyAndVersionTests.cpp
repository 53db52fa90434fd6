/*
 * Checks that a deep copy of JSON has the same content as its source but shares nothing with it,
 * and that the version strings have the expected form. The copy tests parse a text, copy the
 * object and write both out again, so a lost null or a changed order shows up as a text
 * difference.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "TeskuJson.h"
#include "TeskuTestHelpers.h"
#include "TeskuVersion.h"

namespace
{
	TSharedPtr<FJsonObject> Parse(const TCHAR* Text)
	{
		// Stays null if the text does not parse, so a caller asserts validity first.
		TSharedPtr<FJsonObject> Object;
		FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Object);
		return Object;
	}

	FString Write(const TSharedPtr<FJsonObject>& Object)
	{
		FString Out;
		// ToSharedRef needs a valid object. The condensed policy writes no white space, which lets
		// the output be compared with the literal.
		FJsonSerializer::Serialize(Object.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out));
		return Out;
	}
}

TEST(FTeskuJson, DeepCopyKeepsNullsAndIsIndependent)
{
	const TCHAR* Text = TEXT("{\"latest\":null,\"nested\":{\"x\":null,\"list\":[null,1,\"a\"]},\"flag\":true,\"n\":1.5}");
	const TSharedPtr<FJsonObject> Source = Parse(Text);
	ASSERT_TRUE(Source.IsValid());
	const TSharedPtr<FJsonObject> Copy = FTeskuJson::DeepCopy(Source);
	EXPECT_EQ(Utf8(Write(Copy)), Utf8(Write(Source)));
	// Comparing with the literal as well catches a loss that would affect source and copy alike.
	EXPECT_EQ(Utf8(Write(Copy)), Utf8(FString(Text)));

	Copy->GetObjectField(TEXT("nested"))->SetStringField(TEXT("added"), TEXT("y"));
	// List is a local copy of the array, so the longer version has to be set back on the field.
	TArray<TSharedPtr<FJsonValue>> List = Copy->GetObjectField(TEXT("nested"))->GetArrayField(TEXT("list"));
	List.Add(MakeShared<FJsonValueNumber>(2));
	Copy->GetObjectField(TEXT("nested"))->SetArrayField(TEXT("list"), List);
	EXPECT_EQ(Utf8(Write(Source)), Utf8(FString(Text)));

	// The same check the other way round: a change to the source must not reach the copy.
	Source->SetBoolField(TEXT("flag"), false);
	EXPECT_TRUE(Copy->GetBoolField(TEXT("flag")));
}

TEST(FTeskuJson, DeepCopyOfNullPointers)
{
	// A null pointer copies to something usable: an empty object here, a JSON null value below.
	const TSharedPtr<FJsonObject> Object = FTeskuJson::DeepCopy(TSharedPtr<FJsonObject>());
	ASSERT_TRUE(Object.IsValid());
	EXPECT_EQ(Object->Values.Num(), 0);
	const TSharedPtr<FJsonValue> Value = FTeskuJson::DeepCopy(TSharedPtr<FJsonValue>());
	ASSERT_TRUE(Value.IsValid());
	EXPECT_EQ(Value->Type, EJson::Null);
}

TEST(FTeskuVersion, ReportsThePluginAndTheEngine)
{
	EXPECT_EQ(Utf8(FTeskuVersion::Get()), "0.1.0");
	const FString UserAgent = FTeskuVersion::UserAgent();
	EXPECT_TRUE(UserAgent.StartsWith(TEXT("tesku-unreal/0.1.0 "), ESearchCase::CaseSensitive)) << Utf8(UserAgent);
	EXPECT_TRUE(UserAgent.Contains(TEXT(" UE/5."), ESearchCase::CaseSensitive));
	TArray<FString> Parts;
	// Two parts, major and minor; the full engine version must continue with a dot after them.
	EXPECT_EQ(FTeskuVersion::EngineMinor().ParseIntoArray(Parts, TEXT(".")), 2);
	EXPECT_TRUE(FTeskuVersion::Engine().StartsWith(FTeskuVersion::EngineMinor() + TEXT(".")));
	EXPECT_EQ(Utf8(FTeskuVersion::AddonName()), "unreal");
	EXPECT_TRUE(FString(FTeskuVersion::DownloadUrl()).EndsWith(TEXT("/dashboard/plugins")));
}
