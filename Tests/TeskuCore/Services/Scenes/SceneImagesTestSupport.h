// What the scene image request suites share: the generate suites' fake service and studio with a
// save-to project, request calls as the tools make them, the journals on disk, and pictures of a
// given size.
#pragma once

#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Commands/CommandTestHelpers.h"
#include "Dom/JsonValue.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Services/Generate/GenerateTestSupport.h"
#include "Services/TeskuSceneImages.h"
#include "Settings/TeskuConfig.h"
#include "Testing/PathsTesting.h"

/** The service's private state, as the suites reset it. */
struct FTeskuSceneImagesTestAccess
{
	static void Forget() { FTeskuSceneImages::Get().JobIdByRequest.Empty(); }
};

class FSceneImagesTest : public FGenerateTest
{
protected:
	void SetUp() override
	{
		FGenerateTest::SetUp();
		FTeskuSceneImagesTestAccess::Forget();
		TargetId = UseProject("Props");
	}

	void TearDown() override
	{
		FTeskuSceneImagesTestAccess::Forget();
		FGenerateTest::TearDown();
	}

	static FTeskuSceneImages& Scenes() { return FTeskuSceneImages::Get(); }

	/** A JSON array from text. */
	static TArray<TSharedPtr<FJsonValue>> Array(const std::string& Text)
	{
		const TSharedPtr<FJsonObject> Holder = ObjectOf("{\"a\":" + Text + "}");
		return Holder.IsValid() ? Holder->GetArrayField(TEXT("a")) : TArray<TSharedPtr<FJsonValue>>();
	}

	/** The start of a PNG of that size, with a body to make it Size bytes. */
	static std::string Png(uint32 Width, uint32 Height, size_t Size = 64)
	{
		auto Be32 = [](uint32 V) { return std::string{char(V >> 24), char(V >> 16), char(V >> 8), char(V)}; };
		std::string Bytes = std::string("\x89PNG\r\n\x1a\n", 8) + Be32(13) + "IHDR" + Be32(Width) + Be32(Height) + std::string("\x08\x06\0\0\0", 5);
		if (Bytes.size() < Size) { Bytes.resize(Size, 'p'); }
		return Bytes;
	}

	std::string PathOf(const FString& Path) const { return Utf8(Path); }

	/** The request's journal as it is on disk; null when there is none. */
	static TSharedPtr<FJsonObject> Journal(const FString& RequestId)
	{
		FString Text;
		if (!FFileHelper::LoadFileToString(Text, *FPaths::Combine(FTeskuSceneImages::JournalDir(), RequestId.ToLower() + TEXT(".json")))) { return nullptr; }
		return ObjectOf(Utf8(Text));
	}
	static std::string Status(const FString& RequestId)
	{
		const TSharedPtr<FJsonObject> Found = Journal(RequestId);
		return Found.IsValid() ? Utf8(Found->GetStringField(TEXT("status"))) : std::string("<no journal>");
	}

	/** The job of a reply, waited for until it is finalized. */
	static TSharedRef<FTeskuJob> Ended(const TValueOrError<FTeskuSceneImageReply, FTeskuError>& Reply)
	{
		EXPECT_TRUE(Reply.HasValue()) << (Reply.HasError() ? Utf8(Reply.GetError().Message) : std::string());
		check(Reply.HasValue() && Reply.GetValue().Job.IsValid());
		const TSharedRef<FTeskuJob> Job = Reply.GetValue().Job.ToSharedRef();
		EXPECT_TRUE(JobTest::WaitFinalized(Job, 30.0));
		return Job;
	}

	size_t RunCalls() const { return CountSeen("POST", "/mcp/executions/:kind"); }
	size_t NodeCreates() const { return CountSeen("POST", "/mcp/projects/:p/graphs/:g/nodes"); }

	std::string TargetId;
};
