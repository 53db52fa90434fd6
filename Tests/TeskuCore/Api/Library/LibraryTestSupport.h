// What the library API's suites share: the fake service with the fake library account on it,
// the API under test on a client of the fake, what their cases compare, and small writers of the
// service's rows.
#pragma once

#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Api/TeskuAssetModel.h"
#include "Api/TeskuLibraryApi.h"
#include "Http/HttpClientTestSupport.h"
#include "Library/FakeLibrary.h"
#include "TeskuTestHelpers.h"

class FTeskuLibraryTest : public FTeskuHttpTest
{
protected:
	/** Without a key, so long listings do not wait on the shared request-rate limiter. */
	FTeskuHttpClient Keyless() const { return Client(TEXT("")); }

	/** The requests under the API root of a verb and a relative pattern ("/assets/:id"). */
	std::vector<FFakeRequest> Seen(std::string_view Verb, std::string_view Pattern) const { return Library.Requests(Verb, Pattern); }

	FFakeLibrary Library{Service};
};

/** What the library suites' cases compare. */
namespace LibraryTest
{
	/** The API root that every request target on the fake service starts with. */
	inline const std::string Root = FFakeService::ApiPath;

	/** The text as a JSON object; an empty object (and a test failure) when it is none. */
	inline TSharedPtr<FJsonObject> Parse(const char* Text)
	{
		const auto Parsed = FTeskuHttpClient::ParseJsonObject(FString(Text));
		EXPECT_TRUE(Parsed.HasValue()) << Text;
		return Parsed.HasValue() ? Parsed.GetValue() : MakeShared<FJsonObject>();
	}

	/** The ids of the assets, in order. */
	inline std::vector<std::string> AssetIds(const TArray<FTeskuAssetModel>& Assets)
	{
		std::vector<std::string> Out;
		for (const FTeskuAssetModel& Asset : Assets) { Out.push_back(Utf8(Asset.AssetId)); }
		return Out;
	}

	/** How many ids each request's body sent in its Field array. */
	inline std::vector<size_t> BatchSizes(const TCHAR* Field, const std::vector<FFakeRequest>& Requests)
	{
		std::vector<size_t> Sizes;
		for (const FFakeRequest& Request : Requests)
		{
			Sizes.push_back((size_t)FTeskuHttpClient::ParseJsonObject(FString(Request.Body)).GetValue()->GetArrayField(Field).Num());
		}
		return Sizes;
	}
}

namespace LibraryRows
{
	/** A library row: {"primary_asset_id": Id, "name": Name, "kind": Kind (left out when empty), ...Extra}. */
	inline std::string Asset(const std::string& Id, const std::string& Kind = "PBR_MATERIAL", const std::string& Extra = "")
	{
		std::string Row = "{\"primary_asset_id\":\"" + FakeText::JsonEscape(Id) + "\",\"name\":\"Asset " + FakeText::JsonEscape(Id) + "\"";
		if (!Kind.empty()) { Row += ",\"kind\":\"" + Kind + "\""; }
		if (!Extra.empty()) { Row += "," + Extra; }
		return Row + "}";
	}

	/** A project group with no assets. */
	inline std::string Group(const std::string& Id)
	{
		return "{\"group_id\":\"" + FakeText::JsonEscape(Id) + "\",\"name\":\"Project " + FakeText::JsonEscape(Id) + "\",\"assets\":[]}";
	}

	inline std::string Collection(const std::string& Id, const std::string& Extra = "")
	{
		return "{\"collection_id\":\"" + FakeText::JsonEscape(Id) + "\",\"name\":\"Collection " + FakeText::JsonEscape(Id) + "\"" + (Extra.empty() ? "" : "," + Extra) + "}";
	}
}
