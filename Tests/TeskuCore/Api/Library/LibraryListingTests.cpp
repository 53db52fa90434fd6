// How the library's paged listings end (the trailer, repeated and cycling cursors, the page
// bound) and which rows they keep (kinds, deleted rows, missing ids, duplicates).
#include "CoreMinimal.h"

#include <functional>
#include <gtest/gtest.h>
#include "LibraryTestSupport.h"
#include "TeskuTestHelpers.h"

namespace
{
	using FIds = TValueOrError<std::vector<std::string>, FTeskuError>;

	/** One paged listing of the API: where it reads, how its rows look, and what it answers. */
	struct FListing
	{
		const char* Name;
		std::string Path;
		// Writes one row as this listing's service would send it, from an id alone, so the same
		// paging cases can serve listings whose rows differ in shape.
		std::function<std::string(const std::string&)> Row;
		// Runs the listing to its end and returns the ids in the order received, or the error.
		std::function<FIds(const FTeskuLibraryApi&)> Read;
		// The number of pages the listing may ask for before it gives up.
		int32 Bound;
		std::string NeverEnded;
	};

	// Takes the result as an rvalue so that the error can be moved out of it. Id picks the string
	// to compare from each record, which lets assets and collections share this code.
	template <typename RecordType, typename IdType>
	FIds IdsOf(TValueOrError<TArray<RecordType>, FTeskuError>&& Result, IdType Id)
	{
		if (Result.HasError()) { return MakeError(Result.StealError()); }
		std::vector<std::string> Ids;
		for (const RecordType& Record : Result.GetValue()) { Ids.push_back(Utf8(Id(Record))); }
		return MakeValue(std::move(Ids));
	}

	// Both tests below loop over this table, so a listing added here is covered by the trailer
	// cases and by the page bound.
	std::vector<FListing> Listings()
	{
		// Captured by value in the readers, because they are stored in the returned vector and run
		// after this function has ended.
		const auto AssetId = [](const FTeskuAssetModel& Asset) { return Asset.AssetId; };
		return {
			{"the project listing", "/assets", LibraryRows::Group,
				[](const FTeskuLibraryApi& Api) -> FIds
				{
					// The arrays are new for each read because FetchAllProjects appends to what it
					// is given. The ungrouped assets are dropped; only project ids are compared.
					TArray<FTeskuProjectModel> Projects;
					TArray<FTeskuAssetModel> Ungrouped;
					TValueOrError<void, FTeskuError> Result = Api.FetchAllProjects(Projects, Ungrouped);
					if (Result.HasError()) { return MakeError(Result.StealError()); }
					std::vector<std::string> Ids;
					for (const FTeskuProjectModel& Project : Projects) { Ids.push_back(Utf8(Project.Id)); }
					return MakeValue(std::move(Ids));
				},
				FTeskuLibraryApi::MaxListingPages, "The project listing never ended."},
			{"a project's assets", "/mcp/library/assets", [](const std::string& Id) { return LibraryRows::Asset(Id); },
				[AssetId](const FTeskuLibraryApi& Api) { return IdsOf(Api.FetchProjectAssets(TEXT("p1")), AssetId); },
				FTeskuLibraryApi::MaxListingPages, "The asset listing of project p1 never ended."},
			{"a collection's assets", "/mcp/collections/c1/assets", [](const std::string& Id) { return LibraryRows::Asset(Id); },
				[AssetId](const FTeskuLibraryApi& Api) { return IdsOf(Api.FetchCollectionAssets(TEXT("c1")), AssetId); },
				FTeskuLibraryApi::MaxListingPages, "The asset listing of collection c1 never ended."},
			{"the collections", "/mcp/collections", [](const std::string& Id) { return LibraryRows::Collection(Id); },
				[](const FTeskuLibraryApi& Api) { return IdsOf(Api.FetchCollections(), [](const FTeskuProjectModel& Collection) { return Collection.CollectionId(); }); },
				FTeskuLibraryApi::MaxCollectionPages, "The collection listing never ended."},
		};
	}

	// Writes the trailer exactly as given, for the cases that need an odd one such as has_more as
	// the text "yes".
	std::string TrailerPage(const std::string& Row, const std::string& Pagination)
	{
		return "{\"data\":[" + Row + "],\"pagination\":" + Pagination + "}";
	}
}

TEST_F(FTeskuLibraryTest, ListingsEndOnTheirTrailerAndOnAnyCursorSeenBefore)
{
	using FakeLibraryJson::Page;
	struct FCase
	{
		const char* Name;
		/** Page bodies by the cursor they answer, rows written from "1", "2", ... */
		std::function<std::map<std::string, std::string>(const std::function<std::string(const std::string&)>&)> Pages;
		// The ids in page order. Each page holds one row, so the length is also the number of
		// requests allowed.
		std::vector<std::string> Expected;
	};
	// Another page is read only if has_more is the boolean true and the cursor is neither empty
	// nor already used. Cursors are compared without regard to case: after "Ab", an answer of "aB"
	// counts as a repeat and ends the listing as a success, with the rows of that page kept.
	const FCase Cases[] = {
		{"one page without a trailer", [](const auto& Row) { return std::map<std::string, std::string>{{"", Page({Row("1")}, false, "", false)}}; }, {"1"}},
		{"a second page without a trailer",
			[](const auto& Row) { return std::map<std::string, std::string>{{"", Page({Row("1")}, true, "A")}, {"A", Page({Row("2")}, false, "", false)}}; },
			{"1", "2"}},
		{"more with an empty cursor",
			[](const auto& Row) { return std::map<std::string, std::string>{{"", TrailerPage(Row("1"), "{\"has_more\":true,\"next_cursor\":\"\"}")}}; }, {"1"}},
		{"more without a cursor", [](const auto& Row) { return std::map<std::string, std::string>{{"", Page({Row("1")}, true, "")}}; }, {"1"}},
		{"more that is not a boolean",
			[](const auto& Row) { return std::map<std::string, std::string>{{"", TrailerPage(Row("1"), "{\"has_more\":\"yes\",\"next_cursor\":\"A\"}")}}; }, {"1"}},
		{"no more though a cursor came", [](const auto& Row) { return std::map<std::string, std::string>{{"", Page({Row("1")}, false, "A")}}; }, {"1"}},
		{"the cursor asked with comes back",
			[](const auto& Row) { return std::map<std::string, std::string>{{"", Page({Row("1")}, true, "A")}, {"A", Page({Row("2")}, true, "A")}}; },
			{"1", "2"}},
		{"a cycle A, B, A",
			[](const auto& Row)
			{
				// The first page leads to A, A to B, and B back to A, which was already used, so
				// reading stops after three requests. Comparing only with the cursor just sent
				// would miss this, since B and A differ.
				return std::map<std::string, std::string>{
					{"", Page({Row("1")}, true, "A")}, {"A", Page({Row("2")}, true, "B")}, {"B", Page({Row("3")}, true, "A")}};
			},
			{"1", "2", "3"}},
		{"a cursor back in other letters",
			[](const auto& Row) { return std::map<std::string, std::string>{{"", Page({Row("1")}, true, "Ab")}, {"Ab", Page({Row("2")}, true, "aB")}}; },
			{"1", "2"}},
	};

	const FTeskuHttpClient TheClient = Keyless();
	const FTeskuLibraryApi TheApi(TheClient);
	for (const FListing& Listing : Listings())
	{
		for (const FCase& Case : Cases)
		{
			SCOPED_TRACE(std::string(Listing.Name) + ": " + Case.Name);
			// Removes the pages of the previous case, which could otherwise answer for this one,
			// and starts the request count from zero.
			Service.ClearRoutes();
			Service.ClearRequests();
			// The case supplies the paging and the listing supplies the row format; together they
			// make the bodies to serve.
			const std::map<std::string, std::string> Pages = Case.Pages(Listing.Row);
			FakeLibraryJson::ServePages(Service, "GET", Api(Listing.Path), Pages);
			const FIds Result = OffGameThread([&]() { return Listing.Read(TheApi); });
			ASSERT_TRUE(Result.HasValue()) << Utf8(Result.GetError().Message);
			EXPECT_EQ(Result.GetValue(), Case.Expected);
			// One request per page, never one past the end.
			EXPECT_EQ(Service.Count(), Case.Expected.size());
		}
	}
}

TEST_F(FTeskuLibraryTest, AListingThatNeverEndsFailsAtItsPageBoundSayingSo)
{
	const FTeskuHttpClient TheClient = Keyless();
	const FTeskuLibraryApi TheApi(TheClient);
	for (const FListing& Listing : Listings())
	{
		SCOPED_TRACE(Listing.Name);
		Service.ClearRoutes();
		Service.ClearRequests();
		// The cursors must differ from page to page, or the rule on repeated cursors would end the
		// listing before its bound. The lambda refers to Listing, which lives for this pass of the
		// loop, and the routes are cleared at the start of the next.
		FakeLibraryJson::ServeEndlessPages(Service, Api(Listing.Path), [&Listing](int Number) { return Listing.Row("r" + std::to_string(Number)); });
		const FIds Result = OffGameThread([&]() { return Listing.Read(TheApi); });
		ASSERT_TRUE(Result.HasError());
		EXPECT_EQ(Result.GetError().Kind, ETeskuErrorKind::Api);
		// Every page was answered properly, so there is no HTTP status to report. The error is
		// raised by the listing itself, and 0 tells it apart from a refusal by the service.
		EXPECT_EQ(Result.GetError().Status, 0);
		EXPECT_EQ(Utf8(Result.GetError().EnvelopeCode()), "api_error");
		EXPECT_EQ(Utf8(Result.GetError().Message), Listing.NeverEnded);
		// Exactly the bound: the last allowed page is still read, and no request follows it.
		EXPECT_EQ(Service.Count(), (size_t)Listing.Bound);
	}
}
