// The asset record: what it derives from the service's objects (names, placeholders, package,
// terms, search text, mint state, times) and its cache form.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Api/TeskuAssetModel.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Http/TeskuHttpClient.h"
#include "LibraryTestSupport.h"
#include "Serialization/JsonSerializer.h"
#include "TeskuTestHelpers.h"

namespace
{
	using LibraryTest::Parse;

	/** The JSON value of a document's "v" member. */
	TSharedPtr<FJsonValue> Value(const char* Text)
	{
		// Wrapping the text as {"v": ...} lets bare scalars, arrays and null go through the object
		// parser, so the case tables can list a value as it stands in a document.
		return Parse((std::string("{\"v\":") + Text + "}").c_str())->TryGetField(TEXT("v"));
	}

	// Turns an object into text without layout whitespace, so two objects can be compared by
	// content. Member order shows in the text, so a reordered object compares as different.
	std::string Condensed(const TSharedPtr<FJsonObject>& Object)
	{
		FString Text;
		FJsonSerializer::Serialize(Object.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Utf8(Text);
	}

	// Returns the member names in the order the object holds them. Comparing the result with a
	// vector therefore checks the order of the fields as well as which ones are there.
	std::vector<std::string> Keys(const TSharedPtr<FJsonObject>& Object)
	{
		std::vector<std::string> Out;
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Pair : Object->Values) { Out.push_back(Utf8(Pair.Key)); }
		return Out;
	}

	// A full service asset shared by several tests. The run of spaces in the description is
	// deliberate input for the search text, and 1767225600000 is 2026-01-01T00:00:00Z in
	// milliseconds.
	const char* const Crate = R"({"id": "11111111-1111-4111-8111-111111111111", "name": "crate", "file_name": "generated.glb",
		"thumbnail_url": "https://cdn.example/crate.webp", "enriched_status": "succeeded", "created_at": 1767225600000,
		"enrichment": {"display_name": "Wooden Crate", "description_short": "A test   wooden crate.", "category": "storage",
			"tags": ["crate", "wood"], "search_aliases": ["box"], "materials": [{"substrate": "wood", "material_class": "timber"}]}})";
}

TEST(FTeskuAssetModel, ReadsTheServicesAssetWithItsEnrichment)
{
	const FTeskuAssetModel Asset = FTeskuAssetModel::FromJson(Parse(Crate));
	EXPECT_EQ(Utf8(Asset.AssetId), "11111111-1111-4111-8111-111111111111");
	EXPECT_EQ(Utf8(Asset.RawName), "crate");
	// The enrichment's display name wins over the service's own name, which stays readable in
	// RawName.
	EXPECT_EQ(Utf8(Asset.Name), "Wooden Crate");
	EXPECT_FALSE(Asset.bPlaceholderName);
	EXPECT_EQ(Utf8(Asset.FileName), "generated.glb");
	EXPECT_EQ(Utf8(Asset.ThumbnailUrl), "https://cdn.example/crate.webp");
	EXPECT_EQ(Utf8(Asset.Category), "storage");
	ASSERT_EQ(Asset.Tags.Num(), 2);
	EXPECT_EQ(Utf8(Asset.Tags[1]), "wood");
	// The document has no available_formats and no usdz object. Without a format list the asset
	// counts as having USD; only a list that lacks it says otherwise.
	EXPECT_TRUE(Asset.bHasUsd);
	EXPECT_TRUE(Asset.IsMinted());
	EXPECT_FALSE(Asset.IsPending());
	EXPECT_EQ(Utf8(Asset.MintState()), "minted");
	EXPECT_EQ(Asset.CreatedAt, FDateTime(2026, 1, 1));
	// Name, description, category, tags, aliases and materials are joined in that order,
	// lower-cased, with the three spaces after "test" folded into one. The material object
	// contributes its substrate and then its class, "wood timber".
	EXPECT_EQ(Utf8(Asset.SearchText), "wooden crate a test wooden crate. storage crate wood box wood timber");
	// The project and the graph flag are not read from this document and keep their defaults; the
	// cache test below sets them by hand.
	EXPECT_EQ(Asset.ProjectId, FString());
	EXPECT_FALSE(Asset.bFromGraph);
}

TEST(FTeskuAssetModel, DerivesNamesPackagesAndIdsFromTheServiceForm)
{
	struct FCase
	{
		const char* Json;
		const char* Id;
		const char* Name;
		bool bPlaceholder;
		bool bHasUsd;
	};
	// Without a name the id is shown and counts as a placeholder. An empty id falls through to
	// asset_id, and a numeric one is read as text. "USDZ" matches whatever its case; a usdz or
	// basic_usdz object makes up for a list without it, even when empty, but a string does not. A
	// format list that is no array is treated as absent, so x7 has USD while the empty list of x2
	// does not. A blank display name is ignored and others are trimmed.
	const FCase Cases[] = {
		{R"({"id": "x1", "name": "generated", "enriched_status": "in_progress"})", "x1", "generated", true, true},
		{R"({"asset_id": "x2", "enriched_status": "failed", "available_formats": []})", "x2", "x2", true, false},
		{R"({"asset_id": "x2"})", "x2", "x2", true, true},
		{R"({"id": "", "asset_id": "x3", "name": "Pewter Mug", "available_formats": ["glb", "USDZ"]})", "x3", "Pewter Mug", false, true},
		{R"({"id": "x4", "available_formats": ["glb"], "usdz": {}})", "x4", "x4", true, true},
		{R"({"id": "x5", "available_formats": ["glb"], "basic_usdz": {"url": "u"}})", "x5", "x5", true, true},
		{R"({"id": "x6", "available_formats": ["glb"], "usdz": "not an object"})", "x6", "x6", true, false},
		{R"({"id": "x7", "available_formats": "usdz"})", "x7", "x7", true, true},
		{R"({"id": "x8", "name": "01-image-3", "enrichment": {"display_name": "   "}})", "x8", "01-image-3", true, true},
		{R"({"id": "x9", "name": "01-image-3", "enrichment": {"display_name": "  Brass Lamp "}})", "x9", "Brass Lamp", false, true},
		{R"({"id": 12, "name": "Numbered"})", "12", "Numbered", false, true},
		{R"({"name": "x"})", "", "", false, true},
	};
	for (const FCase& Case : Cases)
	{
		const FTeskuAssetModel Asset = FTeskuAssetModel::FromJson(Parse(Case.Json));
		EXPECT_EQ(Utf8(Asset.AssetId), Case.Id) << Case.Json;
		EXPECT_EQ(Utf8(Asset.Name), Case.Name) << Case.Json;
		EXPECT_EQ(Asset.bPlaceholderName, Case.bPlaceholder) << Case.Json;
		EXPECT_EQ(Asset.bHasUsd, Case.bHasUsd) << Case.Json;
	}
	// A null object gives an empty record rather than a crash, so callers test AssetId to see
	// whether anything was read.
	EXPECT_TRUE(FTeskuAssetModel::FromJson(nullptr).AssetId.IsEmpty());
	// A record without an id reads nothing else: it is "no record".
	EXPECT_TRUE(FTeskuAssetModel::FromJson(Parse(R"({"name": "x", "file_name": "f.glb"})")).FileName.IsEmpty());
}

TEST(FTeskuAssetModel, ReadsALibraryRow)
{
	// The row carries an enrichment and a status on purpose: FromLibraryRow must leave both alone,
	// so the name stays "image" and is still a placeholder instead of becoming "Ignored".
	const FTeskuAssetModel Row = FTeskuAssetModel::FromLibraryRow(Parse(
		R"({"primary_asset_id": "p1", "library_asset_id": "l1", "name": "image", "thumbnail_url": "t", "created_at": "2026-03-04T05:06:07.250Z",
		    "enrichment": {"display_name": "Ignored"}, "enriched_status": "succeeded"})"));
	EXPECT_EQ(Utf8(Row.AssetId), "p1");
	// The two ids are kept apart: the primary one identifies the asset, the library one its entry
	// in the library.
	EXPECT_EQ(Utf8(Row.LibraryAssetId), "l1");
	EXPECT_EQ(Utf8(Row.Name), "image");
	EXPECT_TRUE(Row.bPlaceholderName);
	EXPECT_EQ(Utf8(Row.ThumbnailUrl), "t");
	EXPECT_EQ(Row.CreatedAt, FDateTime(2026, 3, 4, 5, 6, 7, 250));
	EXPECT_FALSE(Row.Enrichment.IsValid());
	EXPECT_TRUE(Row.EnrichedStatus.IsEmpty());
	// Search text is not built for a row, so code that searches rows cannot rely on this field.
	EXPECT_TRUE(Row.SearchText.IsEmpty());
	EXPECT_TRUE(Row.bHasUsd);
	EXPECT_EQ(Utf8(FTeskuAssetModel::FromLibraryRow(Parse(R"({"primary_asset_id": "p2"})")).Name), "p2");
	// Only primary_asset_id makes a row a record; a plain "id", which FromJson accepts, does not.
	EXPECT_TRUE(FTeskuAssetModel::FromLibraryRow(Parse(R"({"id": "p3"})")).AssetId.IsEmpty());
}

TEST(FTeskuAssetModel, TellsGeneratedPlaceholderNames)
{
	struct FCase
	{
		const char* Name;
		bool bPlaceholder;
	};
	// Blank names and the words "image" and "generated" match after trimming and without regard to
	// case, but only as the whole name. Otherwise "-image-" must be followed by a number to the
	// end: one dot and a leading sign are allowed, even a sign alone, while nothing, "4a" or
	// "1.2.3" is not. "image-4" lacks the leading dash, and "a-image-b-image-2" fails although its
	// last part is a number.
	const FCase Cases[] = {
		{"", true}, {"   ", true}, {"Image", true}, {" GENERATED ", true}, {"01-image-3", true}, {"Pewter Mug", false},
		{"x-image-", false}, {"x-image-2.5", true}, {"x-image-1.2.3", false}, {"x-IMAGE-7", true}, {"x-image-+", true},
		{"x-image--4", true}, {"x-image-4a", false}, {"image-4", false}, {"a-image-b-image-2", false}, {"generated stuff", false},
	};
	for (const FCase& Case : Cases) { EXPECT_EQ(FTeskuAssetModel::IsPlaceholderName(FString(Case.Name)), Case.bPlaceholder) << "'" << Case.Name << "'"; }
}

TEST(FTeskuAssetModel, MapsEnrichmentStatusesToMintStates)
{
	struct FCase
	{
		const char* Status;
		const char* Enrichment;
		const char* State;
		bool bMinted;
		bool bPending;
		bool bFailed;
	};
	// Status words match in either case but are not trimmed, so " succeeded" is unknown. The
	// columns part ways in one row: with an empty status and a non-empty enrichment, IsMinted is
	// true while MintState still says "not_minted". An unknown status such as "queued" gets no
	// such help from its enrichment, and an empty enrichment object counts as none.
	const FCase Cases[] = {
		{"succeeded", nullptr, "minted", true, false, false},
		{"SUCCEEDED", nullptr, "minted", true, false, false},
		{"in_progress", nullptr, "minting", false, true, false},
		{"Processing", nullptr, "minting", false, true, false},
		{"failed", nullptr, "failed", false, false, true},
		{"", nullptr, "not_minted", false, false, false},
		{" succeeded", nullptr, "not_minted", false, false, false},
		{"queued", R"({"category": "x"})", "not_minted", false, false, false},
		// The service leaves the status out of some answers whose enrichment is there.
		{"", R"({"category": "x"})", "not_minted", true, false, false},
		{"", "{}", "not_minted", false, false, false},
	};
	for (const FCase& Case : Cases)
	{
		FTeskuAssetModel Asset;
		Asset.EnrichedStatus = Case.Status;
		if (Case.Enrichment) { Asset.Enrichment = Parse(Case.Enrichment); }
		// The static mapping and the member must agree, since both go by the status alone.
		EXPECT_EQ(Utf8(FTeskuAssetModel::MintStateOf(FString(Case.Status))), Case.State) << Case.Status;
		EXPECT_EQ(Utf8(Asset.MintState()), Case.State) << Case.Status;
		EXPECT_EQ(Asset.IsMinted(), Case.bMinted) << Case.Status;
		EXPECT_EQ(Asset.IsPending(), Case.bPending) << Case.Status;
		EXPECT_EQ(Asset.IsFailed(), Case.bFailed) << Case.Status;
	}
}

TEST(FTeskuAssetModel, ReadsTimestampsAsMillisecondsOrIsoText)
{
	const FDateTime Epoch(1970, 1, 1);
	struct FCase
	{
		const char* Json;
		FDateTime Expected;
	};
	// Numbers are milliseconds since 1970, rounded to ticks of 100 ns: 0.00006 ms is 0.6 of a tick
	// and becomes 1, 0.00004 ms is 0.4 and becomes 0. That last result is the epoch itself, which
	// differs from the default FDateTime that means "no time". Zero and negative numbers give no
	// time, and neither does a number sent as text. An offset is converted to UTC, so
	// 03:04:05+02:00 becomes 01:04:05.
	const FCase Cases[] = {
		{"1000", FDateTime(1970, 1, 1, 0, 0, 1)},
		{"0.00006", FDateTime(Epoch.GetTicks() + 1)},
		{"0.00004", Epoch},
		{"1767225600123", FDateTime(2026, 1, 1, 0, 0, 0, 123)},
		{"\"2026-01-02T03:04:05.678Z\"", FDateTime(2026, 1, 2, 3, 4, 5, 678)},
		{"\"2026-01-02T03:04:05+02:00\"", FDateTime(2026, 1, 2, 1, 4, 5)},
		{"0", FDateTime()},
		{"-5", FDateTime()},
		{"true", FDateTime()},
		{"\"yesterday\"", FDateTime()},
		{"\"1000\"", FDateTime()},
		{"null", FDateTime()},
		{"[1000]", FDateTime()},
		// Past the calendar's end: no time, rather than an overflow.
		{"1e300", FDateTime()},
	};
	// Ticks are compared because the rounding cases differ by a single tick.
	for (const FCase& Case : Cases) { EXPECT_EQ(FTeskuAssetModel::ParseTimestamp(Value(Case.Json)).GetTicks(), Case.Expected.GetTicks()) << Case.Json; }
	EXPECT_EQ(FTeskuAssetModel::ParseTimestamp(nullptr), FDateTime());
}

TEST(FTeskuAssetModel, TurnsEnrichmentTermsIntoText)
{
	struct FCase
	{
		const char* Json;
		const char* Text;
	};
	// In an object "value" is preferred to "display_name" and "name" to "label", and an empty text
	// passes the turn to the next key. A number counts under such a key ("7") but not as a bare
	// term. Without those keys, substrate, material_class and finish are joined by spaces. Only
	// the substrate may itself be an object there: the last material keeps "ash" and drops both
	// the 3 and the finish object.
	const FCase Cases[] = {
		{"\"oak\"", "oak"},
		{"12", ""},
		{"true", ""},
		{"null", ""},
		{"[\"a\"]", ""},
		{R"({"value": "v", "display_name": "d"})", "v"},
		{R"({"label": "Oak", "value": ""})", "Oak"},
		{R"({"name": "n", "label": "l"})", "n"},
		{R"({"display_name": 7})", "7"},
		{R"({"substrate": "wood", "material_class": "timber"})", "wood timber"},
		{R"({"substrate": {"name": "oak"}, "finish": "matte"})", "oak matte"},
		{R"({"substrate": {"value": "", "name": "ash"}, "material_class": 3, "finish": {"label": "x"}})", "ash"},
		{R"({"other": "x"})", ""},
	};
	for (const FCase& Case : Cases) { EXPECT_EQ(Utf8(FTeskuAssetModel::TermString(Value(Case.Json))), Case.Text) << Case.Json; }
	EXPECT_EQ(Utf8(FTeskuAssetModel::TermString(nullptr)), "");
}

TEST(FTeskuAssetModel, BuildsOneLowerCasedSearchText)
{
	struct FCase
	{
		const char* Name;
		const char* Enrichment;
		const char* Text;
	};
	// The order of parts is fixed and does not follow the document: name, description, category,
	// subcategory, detail, style period, region, setting, then tags, aliases, materials and
	// placements. Blank terms and the number 5 are dropped without leaving a double space, while
	// repeats stay, so "mug" appears once for the name and once for the tag. Lower-casing must
	// cover letters beyond ASCII.
	const FCase Cases[] = {
		{"   ", nullptr, ""},
		{"  Big\t\tRed \n Chair ", nullptr, "big red chair"},
		{"Mug", R"({"tags": ["mug", " ", 5, {"name": "Cup"}], "region": "  ", "setting": "Kitchen", "placements": ["Table Top"]})", "mug kitchen mug cup table top"},
		{"", R"({"setting": "s", "region": "r", "style_period": "p", "detail": "d", "subcategory": "sub", "category": "c", "description_short": "ds"})",
			"ds c sub d p r s"},
		{"", R"({"placements": ["4"], "materials": ["3"], "search_aliases": ["2"], "tags": ["1"]})", "1 2 3 4"},
		{"ÄRMEL", nullptr, "ärmel"},
	};
	for (const FCase& Case : Cases)
	{
		// A case without enrichment passes a null pointer, which must be accepted and leaves the
		// name alone.
		const TSharedPtr<FJsonObject> Enrichment = Case.Enrichment ? Parse(Case.Enrichment) : nullptr;
		EXPECT_EQ(Utf8(FTeskuAssetModel::BuildSearchText(FString(Case.Name), Enrichment)), Case.Text) << Case.Name;
	}
}

TEST(FTeskuAssetModel, WritesAndReadsTheCacheForm)
{
	FTeskuAssetModel Asset = FTeskuAssetModel::FromJson(Parse(Crate));
	Asset.ProjectId = TEXT("p1");
	Asset.bFromGraph = true;
	Asset.LibraryAssetId = TEXT("lib-1");
	// Together with the lines above, this fills optional fields that the service document left
	// empty, so that their cache members are written and read back as well.
	Asset.AvailableFormats = {TEXT("usdz"), TEXT("glb")};
	const TSharedPtr<FJsonObject> Json = Asset.ToJson();
	EXPECT_EQ(Keys(Json), (std::vector<std::string>{"asset_id", "name", "raw_name", "display_name", "placeholder_name", "has_usd", "from_graph",
		"search_text", "enriched_status", "library_asset_id", "file_name", "category", "tags", "available_formats", "created_at", "project_id", "enrichment"}));
	EXPECT_EQ(Utf8(Json->GetStringField(TEXT("name"))), "Wooden Crate");
	EXPECT_EQ(Utf8(Json->GetStringField(TEXT("raw_name"))), "crate");
	// The time came in as milliseconds and is stored as ISO text in UTC with three decimals, a
	// form ParseTimestamp also reads.
	EXPECT_EQ(Utf8(Json->GetStringField(TEXT("created_at"))), "2026-01-01T00:00:00.000Z");
	// The asset does have a thumbnail address, but the cache form leaves it out, so a record read
	// back has none.
	EXPECT_FALSE(Json->HasField(TEXT("thumbnail_url")));

	const FTeskuAssetModel Back = FTeskuAssetModel::FromCache(Json);
	EXPECT_EQ(Utf8(Back.AssetId), Utf8(Asset.AssetId));
	EXPECT_EQ(Utf8(Back.Name), "Wooden Crate");
	EXPECT_EQ(Utf8(Back.RawName), "crate");
	EXPECT_EQ(Utf8(Back.SearchText), Utf8(Asset.SearchText));
	EXPECT_TRUE(Back.IsMinted());
	EXPECT_TRUE(Back.bFromGraph);
	EXPECT_EQ(Utf8(Back.Category), "storage");
	EXPECT_EQ(Back.Tags.Num(), 2);
	EXPECT_EQ(Back.AvailableFormats.Num(), 2);
	EXPECT_EQ(Back.CreatedAt, Asset.CreatedAt);
	EXPECT_EQ(Utf8(Back.ProjectId), "p1");
	EXPECT_EQ(Utf8(Back.LibraryAssetId), "lib-1");
	EXPECT_EQ(Utf8(Back.FileName), "generated.glb");
	EXPECT_TRUE(Back.ThumbnailUrl.IsEmpty());
	// Compared as text because what matters is that the content survives, not that both records
	// hold the same object.
	EXPECT_EQ(Condensed(Back.Enrichment), Condensed(Asset.Enrichment));

	// A bare record leaves out what it does not have.
	FTeskuAssetModel Bare;
	Bare.AssetId = TEXT("b0");
	// These nine members are written even when empty or default; the others depend on there being
	// a value.
	EXPECT_EQ(Keys(Bare.ToJson()), (std::vector<std::string>{"asset_id", "name", "raw_name", "display_name", "placeholder_name", "has_usd",
		"from_graph", "search_text", "enriched_status"}));
}

TEST(FTeskuAssetModel, ReadsOlderAndSparserCacheEntries)
{
	const FTeskuAssetModel Mug = FTeskuAssetModel::FromCache(Parse(R"({"asset_id": "b1", "name": "Pewter Mug", "has_usd": true, "from_graph": false, "search_text": "mug"})"));
	EXPECT_EQ(Utf8(Mug.Name), "Pewter Mug");
	// An entry without raw_name takes its stored name for it.
	EXPECT_EQ(Utf8(Mug.RawName), "Pewter Mug");
	EXPECT_EQ(Utf8(Mug.SearchText), "mug");
	EXPECT_FALSE(Mug.bPlaceholderName);

	struct FCase
	{
		const char* Json;
		const char* Name;
		const char* RawName;
		bool bPlaceholder;
		bool bHasUsd;
		const char* Category;
	};
	// A raw_name that is present but empty stays empty; only a missing one is replaced by the
	// name. A display_name wins over the name, and a stored placeholder flag wins over the
	// judgement of the name, as "Shown" proves. Flags sent as text are ignored: has_usd "false"
	// leaves the default true. A missing category is taken from the enrichment, even from a term
	// object, but a stored one is kept.
	const FCase Cases[] = {
		{R"({"asset_id": "a", "name": "image", "raw_name": ""})", "image", "", true, true, ""},
		{R"({"asset_id": "a", "display_name": "Shown", "name": "Stored", "placeholder_name": true})", "Shown", "Stored", true, true, ""},
		{R"({"asset_id": "a", "placeholder_name": "yes", "has_usd": "false"})", "a", "", false, true, ""},
		{R"({"asset_id": "a", "name": "Generated"})", "Generated", "Generated", true, true, ""},
		{R"({"asset_id": "a", "name": "Lamp", "has_usd": false, "enrichment": {"category": {"value": "lighting"}}})", "Lamp", "Lamp", false, false, "lighting"},
		{R"({"asset_id": "a", "name": "Lamp", "category": "kept", "enrichment": {"category": "other"}})", "Lamp", "Lamp", false, true, "kept"},
	};
	for (const FCase& Case : Cases)
	{
		const FTeskuAssetModel Asset = FTeskuAssetModel::FromCache(Parse(Case.Json));
		EXPECT_EQ(Utf8(Asset.Name), Case.Name) << Case.Json;
		EXPECT_EQ(Utf8(Asset.RawName), Case.RawName) << Case.Json;
		EXPECT_EQ(Asset.bPlaceholderName, Case.bPlaceholder) << Case.Json;
		EXPECT_EQ(Asset.bHasUsd, Case.bHasUsd) << Case.Json;
		EXPECT_EQ(Utf8(Asset.Category), Case.Category) << Case.Json;
	}
	EXPECT_TRUE(FTeskuAssetModel::FromCache(Parse(R"({"name": "no id"})")).Name.IsEmpty());
	EXPECT_TRUE(FTeskuAssetModel::FromCache(nullptr).AssetId.IsEmpty());
}

TEST(FTeskuAssetModel, CopiesShareTheEnrichmentAndParsingLeavesItAlone)
{
	const TSharedPtr<FJsonObject> Source = Parse(Crate);
	// Taken before parsing, so the comparison at the end would show a change made to the source
	// document in place.
	const std::string Before = Condensed(Source);
	const FTeskuAssetModel Asset = FTeskuAssetModel::FromJson(Source);
	const FTeskuAssetModel Copy = Asset;
	// Compares addresses: a copied record points at the same enrichment object, so a change made
	// through one record would appear in the other.
	EXPECT_EQ(Copy.Enrichment.Get(), Asset.Enrichment.Get());
	EXPECT_EQ(Condensed(Source), Before);
}
