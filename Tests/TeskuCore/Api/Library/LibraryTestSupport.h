// What the library API's suites share: the fake service with the fake library account on it,
// the API under test on a client of the fake, and small writers of the service's rows.
#pragma once

#include <string>
#include <vector>
#include "Api/TeskuLibraryApi.h"
#include "Http/HttpClientTestSupport.h"
#include "Library/FakeLibrary.h"

class FTeskuLibraryTest : public FTeskuHttpTest
{
protected:
	/** Without a key, so long listings do not wait on the shared request-rate limiter. */
	FTeskuHttpClient Keyless() const { return Client(TEXT("")); }

	/** The requests under the API root of a verb and a relative pattern ("/assets/:id"). */
	std::vector<FFakeRequest> Seen(std::string_view Verb, std::string_view Pattern) const { return Library.Requests(Verb, Pattern); }

	FFakeLibrary Library{Service};
};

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
