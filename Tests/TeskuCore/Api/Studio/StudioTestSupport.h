// What the studio and texture suites share: the fake service with the fake studio on it, the
// APIs under test on a client of the fake (with a cancel flag the test owns), and readers of the
// request log.
#pragma once

#include <atomic>
#include <string>
#include <vector>
#include "Api/TeskuStudioApi.h"
#include "Api/TeskuTextureApi.h"
#include "Dom/JsonObject.h"
#include "Http/HttpClientTestSupport.h"
#include "Serialization/JsonSerializer.h"
#include "Studio/FakeStudio.h"

class FTeskuStudioTest : public FTeskuHttpTest
{
protected:
	void SetUp() override
	{
		FTeskuHttpTest::SetUp();
		TheClient.Emplace(Client());
	}

	/** The APIs over the test's client (with the key) and cancel flag. */
	FTeskuStudioApi Studio() const { return FTeskuStudioApi(*TheClient, &bCancel); }
	FTeskuTextureApi Texture() const { return FTeskuTextureApi(*TheClient, &bCancel); }

	/** The requests under the API root of a verb and a relative pattern ("/assets/:id"). */
	std::vector<FFakeRequest> Seen(std::string_view Verb, const std::string& Pattern) const { return Service.Requests(Verb, FFakeStudio::Api(Pattern)); }
	size_t CountSeen(std::string_view Verb, const std::string& Pattern) const { return Service.Count(Verb, FFakeStudio::Api(Pattern)); }
	/** The one request of a verb and pattern; fails the test when there is not exactly one. */
	FFakeRequest Only(std::string_view Verb, const std::string& Pattern) const
	{
		const std::vector<FFakeRequest> Found = Seen(Verb, Pattern);
		EXPECT_EQ(Found.size(), 1u) << Verb << " " << Pattern;
		return Found.empty() ? FFakeRequest() : Found.front();
	}
	/** Seconds between the arrivals of consecutive requests (the test clock included). */
	static std::vector<double> Gaps(const std::vector<FFakeRequest>& Requests)
	{
		std::vector<double> Out;
		for (size_t Index = 1; Index < Requests.size(); ++Index) { Out.push_back(Requests[Index].ArrivedSeconds - Requests[Index - 1].ArrivedSeconds); }
		return Out;
	}

	TOptional<FTeskuHttpClient> TheClient;
	FFakeStudio Fake{Service};
	mutable std::atomic<bool> bCancel{false};
};

/** A JSON object from text, for building inputs of the static helpers. */
inline TSharedPtr<FJsonObject> JsonOf(const std::string& Text)
{
	TSharedPtr<FJsonObject> Object;
	FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(FString(Text)), Object);
	return Object;
}

/** Condensed JSON text of an object (keys in their order), for exact comparisons. */
inline std::string JsonText(const TSharedPtr<FJsonObject>& Object)
{
	if (!Object.IsValid()) { return "null"; }
	FString Text;
	FJsonSerializer::Serialize(Object, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
	return Text.ToUtf8();
}
