// The 3D model catalogue: the built-in models, reading the service's capabilities, resolving a
// wanted model, count and texture, prices, and the display texts.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Api/TeskuGen3dCatalogue.h"
#include "Dom/JsonObject.h"
#include "Http/TeskuHttpClient.h"
#include "Serialization/JsonSerializer.h"
#include "TeskuTestHelpers.h"

namespace
{
	// Pins down FTeskuGen3dCatalogue by example, comparing ids, condensed JSON and messages as
	// exact strings. The helpers turn literals into JSON objects, and engine strings and arrays
	// into standard ones that gtest can compare and print. Fallback() supplies the catalogue for
	// several tests, and Resolve turns a request into the selection that the body, state and price
	// tests read, while FromCapabilities is fed service answers instead. Some tests pick built-in
	// models by position, so they depend on the order that the first test checks.
	TSharedPtr<FJsonObject> CatalogueParse(const char* Text)
	{
		const auto Parsed = FTeskuHttpClient::ParseJsonObject(FString(Text));
		EXPECT_TRUE(Parsed.HasValue()) << Text;
		// An ASSERT cannot be used in a function that returns a value, so a parse failure is
		// recorded above and an empty object lets the test go on without a null pointer.
		return Parsed.HasValue() ? Parsed.GetValue() : MakeShared<FJsonObject>();
	}

	// Comparing the whole text makes the order of the fields and the presence of nulls part of
	// what is checked. Object must not be null, since ToSharedRef requires a valid pointer.
	std::string CatalogueCondensed(const TSharedPtr<FJsonObject>& Object)
	{
		FString Text;
		FJsonSerializer::Serialize(Object.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Utf8(Text);
	}

	// Keeps the catalogue's order, so one comparison covers which models there are, how many and
	// in what order.
	std::vector<std::string> CatalogueIds(const FTeskuGen3dCatalogue& Catalogue)
	{
		std::vector<std::string> Out;
		for (const FTeskuGen3dModel& Model : Catalogue.Models) { Out.push_back(Utf8(Model.Id)); }
		return Out;
	}

	std::vector<std::string> CatalogueTexts(const TArray<FString>& Values)
	{
		std::vector<std::string> Out;
		for (const FString& Value : Values) { Out.push_back(Utf8(Value)); }
		return Out;
	}
}

TEST(FTeskuGen3dCatalogue, TheBuiltInCatalogueHoldsFiveModels)
{
	const FTeskuGen3dCatalogue Catalogue = FTeskuGen3dCatalogue::Fallback();
	EXPECT_EQ(CatalogueIds(Catalogue), (std::vector<std::string>{"hunyuan_3d_3_1", "meshy_6", "meshy_7", "meshy_7_1", "tripo_h3_1"}));
	EXPECT_EQ(Utf8(FTeskuGen3dCatalogue::DefaultModel()), "hunyuan_3d_3_1");
	// In the order of Catalogue.Models. Hunyuan has no texture choice, which is written as a null
	// field, a null default and an empty list; Tripo has no default count, which is written as
	// null rather than 0.
	const std::string Expected[] = {
		R"({"model":"hunyuan_3d_3_1","display_name":"Hunyuan 3D 3.1 Pro","provider":"Tencent","polygon_counts":[40000,50000,100000,250000,500000,1000000,1500000],"default_polygon_count":500000,"texture_field":null,"default_texture":null,"texture_options":[]})",
		R"({"model":"meshy_6","display_name":"Meshy 6","provider":"Meshy","polygon_counts":[30000,40000,50000,100000,250000],"default_polygon_count":30000,"texture_field":"texture_resolution","default_texture":"4k","texture_options":["2k","4k","8k"]})",
		R"({"model":"meshy_7","display_name":"Meshy 7","provider":"Meshy","polygon_counts":[30000,40000,50000,100000,250000],"default_polygon_count":30000,"texture_field":"texture_resolution","default_texture":"4k","texture_options":["2k","4k","8k"]})",
		R"({"model":"meshy_7_1","display_name":"Meshy 7.1","provider":"Meshy","polygon_counts":[30000,40000,50000,100000,250000],"default_polygon_count":30000,"texture_field":"texture_resolution","default_texture":"4k","texture_options":["2k","4k","8k"]})",
		R"({"model":"tripo_h3_1","display_name":"Tripo H3.1","provider":"Tripo","polygon_counts":[40000,50000,100000,250000,500000,1000000,1500000],"default_polygon_count":null,"texture_field":"texture_quality","default_texture":"standard","texture_options":["standard","detailed"]})",
	};
	for (int32 Index = 0; Index < 5; ++Index) { EXPECT_EQ(CatalogueCondensed(Catalogue.Models[Index].ToJson()), Expected[Index]); }
	EXPECT_EQ(CatalogueTexts(Catalogue.Models[0].Sources), (std::vector<std::string>{"text", "image", "multiview"}));
	EXPECT_EQ(CatalogueTexts(Catalogue.Models[2].Sources), (std::vector<std::string>{"image"}));
	// Ids are found whatever their case, but only when whole: "MESHY_7" finds meshy_7, while
	// "meshy" finds nothing although three ids begin with it.
	ASSERT_NE(Catalogue.Find(TEXT("MESHY_7")), nullptr);
	EXPECT_EQ(Utf8(Catalogue.Find(TEXT("MESHY_7"))->DisplayName), "Meshy 7");
	EXPECT_EQ(Catalogue.Find(TEXT("meshy")), nullptr);
}

TEST(FTeskuGen3dCatalogue, ResolvesWhatIsAskedAgainstWhatIsOffered)
{
	struct FCase
	{
		const char* Model;
		int32 Count;
		const char* Texture;
		const char* ResolvedModel;
		int32 ResolvedCount;
		const char* ResolvedTexture;
		std::vector<std::string> Notes;
	};
	// A count of zero or below asks for the default and leaves no note, while a positive count
	// that is not offered gives the default with a note. A texture that is not offered gives way
	// silently, as 16k does to 4k, and one that matches keeps the caller's spelling, as 8K does.
	// Tripo has no default count, so 0 gives the first one offered, 40000.
	const FCase Cases[] = {
		{"", 0, "", "hunyuan_3d_3_1", 500000, "", {}},
		{"unknown", 123, "8k", "hunyuan_3d_3_1", 500000, "",
			{"Model 'unknown' is not offered; using Hunyuan 3D 3.1 Pro.", "Hunyuan 3D 3.1 Pro does not offer 123 polygons; using 500000."}},
		{"meshy_6", 100000, "8k", "meshy_6", 100000, "8k", {}},
		{"MESHY_6", 0, "8K", "meshy_6", 30000, "8K", {}},
		{"meshy_6", 0, "16k", "meshy_6", 30000, "4k", {}},
		{"meshy_7", -5, "", "meshy_7", 30000, "4k", {}},
		{"meshy_7", 500000, "2k", "meshy_7", 30000, "2k", {"Meshy 7 does not offer 500000 polygons; using 30000."}},
		{"tripo_h3_1", 0, "", "tripo_h3_1", 40000, "standard", {}},
		{"tripo_h3_1", 1500000, "Detailed", "tripo_h3_1", 1500000, "Detailed", {}},
	};
	const FTeskuGen3dCatalogue Catalogue = FTeskuGen3dCatalogue::Fallback();
	for (const FCase& Case : Cases)
	{
		const FTeskuGen3dSelection Selection = Catalogue.Resolve(FString(Case.Model), Case.Count, FString(Case.Texture));
		EXPECT_EQ(Utf8(Selection.Model.Id), Case.ResolvedModel) << Case.Model;
		EXPECT_EQ(Selection.PolygonCount, Case.ResolvedCount) << Case.Model;
		EXPECT_EQ(Utf8(Selection.Texture), Case.ResolvedTexture) << Case.Model;
		// The notes are compared as a whole list, so an unexpected extra note fails the case as
		// well as a missing one.
		EXPECT_EQ(CatalogueTexts(Selection.Notes), Case.Notes) << Case.Model;
	}

	// An empty catalogue resolves against the built-in one; one without the default model
	// falls back to its first model.
	EXPECT_EQ(Utf8(FTeskuGen3dCatalogue().Resolve(TEXT(""), 0, TEXT("")).Model.Id), "hunyuan_3d_3_1");
	FTeskuGen3dCatalogue Other;
	// Tripo goes in ahead of Meshy 6, the reverse of the built-in order, so the result shows that
	// the first place in this catalogue decides.
	Other.Models.Add(FTeskuGen3dCatalogue::Fallback().Models[4]);
	Other.Models.Add(FTeskuGen3dCatalogue::Fallback().Models[1]);
	const FTeskuGen3dSelection First = Other.Resolve(TEXT("hunyuan_3d_3_1"), 0, TEXT(""));
	EXPECT_EQ(Utf8(First.Model.Id), "tripo_h3_1");
	EXPECT_EQ(CatalogueTexts(First.Notes), (std::vector<std::string>{"Model 'hunyuan_3d_3_1' is not offered; using Tripo H3.1."}));
}

TEST(FTeskuGen3dCatalogue, WritesTheOptionsBodyAndTheStateOfASelection)
{
	const FTeskuGen3dCatalogue Catalogue = FTeskuGen3dCatalogue::Fallback();
	const FTeskuGen3dSelection Meshy = Catalogue.Resolve(TEXT("meshy_6"), 100000, TEXT("8k"));
	// The texture is written under the key the model names in TextureField, here
	// texture_resolution.
	EXPECT_EQ(CatalogueCondensed(Meshy.OptionsBody()), R"({"model":"meshy_6","polygon_count":100000,"texture_resolution":"8k"})");
	// The count is custom because 100000 differs from Meshy 6's default of 30000, even though it
	// is one of the offered counts.
	EXPECT_EQ(CatalogueCondensed(Meshy.StateJson()), R"({"model":"meshy_6","display_name":"Meshy 6","polygon_count":100000,"custom_polygon_count":true,"texture_resolution":"8k"})");
	const FTeskuGen3dSelection Default = Catalogue.Resolve(TEXT(""), 0, TEXT(""));
	EXPECT_EQ(CatalogueCondensed(Default.OptionsBody()), R"({"model":"hunyuan_3d_3_1","polygon_count":500000})");
	// With no texture field to name the key, the state writes a plain "texture" of null, while the
	// options body leaves the texture out altogether.
	EXPECT_EQ(CatalogueCondensed(Default.StateJson()), R"({"model":"hunyuan_3d_3_1","display_name":"Hunyuan 3D 3.1 Pro","polygon_count":500000,"custom_polygon_count":false,"texture":null})");
	// A model that has a texture field but no chosen texture: the body drops the key, and the
	// state keeps it under its own name with null.
	FTeskuGen3dSelection NoTexture = Meshy;
	NoTexture.Texture.Empty();
	EXPECT_EQ(CatalogueCondensed(NoTexture.OptionsBody()), R"({"model":"meshy_6","polygon_count":100000})");
	EXPECT_EQ(CatalogueCondensed(NoTexture.StateJson()), R"({"model":"meshy_6","display_name":"Meshy 6","polygon_count":100000,"custom_polygon_count":true,"texture_resolution":null})");
}

TEST(FTeskuGen3dCatalogue, KnowsEachModelsInitialOptionsAndCustomCounts)
{
	FTeskuGen3dModel Model;
	EXPECT_EQ(Model.InitialPolygonCount(), 0);
	EXPECT_EQ(Utf8(Model.InitialTexture()), "");
	EXPECT_TRUE(Model.IsCustomCount(0)) << "a model without a default has only custom counts";
	Model.PolygonCounts = {10, 20};
	// 30 is deliberately missing from the offered counts. The initial count must be an offered
	// one, so it becomes 10, but IsCustomCount compares with the default alone: 30 is not custom
	// and 10 is.
	Model.DefaultPolygonCount = 30;
	EXPECT_EQ(Model.InitialPolygonCount(), 10) << "a default that is not offered is not used";
	EXPECT_FALSE(Model.IsCustomCount(30));
	EXPECT_TRUE(Model.IsCustomCount(10));
	Model.DefaultPolygonCount = 20;
	EXPECT_EQ(Model.InitialPolygonCount(), 20);
	// The option and the default differ only in case, which shows that the match ignores case. The
	// default "ultra" further down matches nothing, so the first option is taken.
	Model.TextureOptions = {TEXT("low"), TEXT("High")};
	Model.DefaultTexture = TEXT("high");
	EXPECT_EQ(Utf8(Model.InitialTexture()), "high") << "the default as the service spelled it";
	Model.DefaultTexture = TEXT("ultra");
	EXPECT_EQ(Utf8(Model.InitialTexture()), "low");
	// Tripo, at index 4, has no default count, so even 40000, the count it starts with, is custom.
	for (const int32 Count : {40000, 500000, 1500000}) { EXPECT_TRUE(FTeskuGen3dCatalogue::Fallback().Models[4].IsCustomCount(Count)) << Count; }
}

TEST(FTeskuGen3dCatalogue, ReadsTheServicesModelsAndKeepsThoseTakingImages)
{
	// Each entry tries one rule. The first three are dropped: a model taking only text, one
	// without an id and a value that is no object. A model that lists no sources is kept, and
	// "IMAGE" counts as image.
	const TSharedPtr<FJsonObject> Capabilities = CatalogueParse(R"({"generation_3d_models": [
		{"model": "text_only", "supported_sources": ["text"]},
		{"display_name": "No id"},
		"not a model",
		{"model": "any_source", "display_name": "", "provider": 7, "polygon_count_options": [30000.0, 30000.5, "40000", 50000.000000001, 1e12],
			"default_polygon_count": 30000.0},
		{"model": 42, "display_name": "Numbered", "supported_sources": ["IMAGE", 3], "default_polygon_count": 12.5,
			"texture_options": [{"texture_resolution": "1k"}, {"texture_quality": "fine"}, {"texture_resolution": ""}, {"texture_resolution": "2k"}],
			"default_texture_resolution": "2k"},
		{"model": "quality_objects", "texture_options": [{"texture_quality": "fine"}, {"label": "x"}], "default_texture_quality": "fine"},
		{"model": "plain_quality", "texture_options": ["standard", "detailed", "", 5], "default_texture_quality": "detailed"},
		{"model": "plain_named_quality", "texture_options": ["low", "high"], "default_texture_quality": "high"},
		{"model": "plain_resolution", "texture_options": ["2k", "4k"], "default_texture_resolution": "4k", "default_texture_quality": ""},
		{"model": "no_options", "texture_options": [], "default_texture_resolution": "4k"}]})");
	const FTeskuGen3dCatalogue Catalogue = FTeskuGen3dCatalogue::FromCapabilities(Capabilities);
	// Positions from here on are those of the kept models, not of the JSON list: index 2 is
	// quality_objects, the sixth entry above.
	EXPECT_EQ(CatalogueIds(Catalogue), (std::vector<std::string>{"any_source", "42", "quality_objects", "plain_quality", "plain_named_quality", "plain_resolution", "no_options"}));

	const FTeskuGen3dModel& Any = Catalogue.Models[0];
	// An empty display name is replaced by the id.
	EXPECT_EQ(Utf8(Any.DisplayName), "any_source");
	// A number is accepted where text is expected, here and for the id 42.
	EXPECT_EQ(Utf8(Any.Provider), "7");
	// Only two of the five options survive. 30000.5 is not whole, "40000" is a string and 1e12
	// does not fit an int32, while 50000.000000001 is close enough to whole to be read as 50000.
	EXPECT_EQ(Any.PolygonCounts, (TArray<int32>{30000, 50000}));
	EXPECT_EQ(Any.DefaultPolygonCount, 30000);
	EXPECT_TRUE(Any.TextureField.IsEmpty());

	const FTeskuGen3dModel& Numbered = Catalogue.Models[1];
	EXPECT_EQ(Utf8(Numbered.DisplayName), "Numbered");
	EXPECT_EQ(CatalogueTexts(Numbered.Sources), (std::vector<std::string>{"IMAGE"}));
	// 12.5 is no whole count, so the model is left with 0, which means it has no default.
	EXPECT_EQ(Numbered.DefaultPolygonCount, 0);
	EXPECT_EQ(Utf8(Numbered.TextureField), "texture_resolution");
	// A model has a single texture field, so the option given under texture_quality is left out,
	// as is the empty one.
	EXPECT_EQ(CatalogueTexts(Numbered.TextureOptions), (std::vector<std::string>{"1k", "2k"}));
	EXPECT_EQ(Utf8(Numbered.DefaultTexture), "2k");

	struct FTexture
	{
		int32 Index;
		const char* Field;
		std::vector<std::string> Options;
		const char* Default;
	};
	// Options given as plain strings do not say which field they belong to. Rows 4 and 5 differ in
	// which default key is filled, and the field follows it; the empty default_texture_quality in
	// row 5 does not count. With no options at all, in row 6, the default of 4k is dropped too.
	const FTexture Textures[] = {
		{2, "texture_quality", {"fine"}, "fine"},
		{3, "texture_quality", {"standard", "detailed"}, "detailed"},
		{4, "texture_quality", {"low", "high"}, "high"},
		{5, "texture_resolution", {"2k", "4k"}, "4k"},
		{6, "", {}, ""},
	};
	for (const FTexture& Texture : Textures)
	{
		const FTeskuGen3dModel& Model = Catalogue.Models[Texture.Index];
		EXPECT_EQ(Utf8(Model.TextureField), Texture.Field) << Utf8(Model.Id);
		EXPECT_EQ(CatalogueTexts(Model.TextureOptions), Texture.Options) << Utf8(Model.Id);
		EXPECT_EQ(Utf8(Model.DefaultTexture), Texture.Default) << Utf8(Model.Id);
	}
}

TEST(FTeskuGen3dCatalogue, FallsBackToTheBuiltInModelsWhenTheServiceListsNoneThatFit)
{
	// A missing list, a value of the wrong type, an empty list and a list whose only model takes
	// no images all lead to the same five built-in models.
	for (const char* Text : {"{}", R"({"generation_3d_models": {}})", R"({"generation_3d_models": []})",
			 R"({"generation_3d_models": [{"model": "t", "supported_sources": ["text", "multiview"]}]})"})
	{
		EXPECT_EQ(FTeskuGen3dCatalogue::FromCapabilities(CatalogueParse(Text)).Models.Num(), 5) << Text;
	}
	EXPECT_EQ(FTeskuGen3dCatalogue::FromCapabilities(nullptr).Models.Num(), 5);
	// ParseModels on its own returns what it read, even nothing; falling back is left to
	// FromCapabilities.
	EXPECT_EQ(FTeskuGen3dCatalogue::ParseModels({}).Num(), 0);
}

TEST(FTeskuGen3dCatalogue, PricesASelectionFromTheFirstMatchingEntry)
{
	// Some entries are there to be passed over. The second Hunyuan entry, at 1 credit, would show
	// if a later match won, and the upper-case id in the first shows that case is ignored.
	const TSharedPtr<FJsonObject> Pricing = CatalogueParse(R"({"generation_3d_costs": [
		"noise",
		{"model": "HUNYUAN_3D_3_1", "default_credit_cost": 40, "custom_polygon_credit_cost": 55.9},
		{"model": "hunyuan_3d_3_1", "default_credit_cost": 1},
		{"model": "meshy_7", "custom_polygon_credit_cost": 12, "texture_options": [
			{"texture_resolution": "8K", "default_credit_cost": 30}, {"texture_resolution": "8k", "default_credit_cost": 31, "custom_polygon_credit_cost": 33},
			{"texture_resolution": "2k", "default_credit_cost": "20"}]},
		{"model": "tripo_h3_1", "custom_polygon_credit_cost": 25, "texture_options": [{"texture_quality": "detailed", "custom_polygon_credit_cost": 35}]},
		{"default_credit_cost": 99}]})");
	const FTeskuGen3dCatalogue Catalogue = FTeskuGen3dCatalogue::Fallback();
	struct FCase
	{
		const char* Model;
		int32 Count;
		const char* Texture;
		int32 Cost;
	};
	// The resolved count chooses the price key: the model's default count reads
	// default_credit_cost and any other reads custom_polygon_credit_cost. So Hunyuan costs 40 at
	// its default and 55 at 100000, where 55.9 loses its fraction. Meshy 7 at 100000 with 8k
	// passes the first 8K option, which lacks the custom key, and takes 33 from the second. A
	// result of -1 means no price was found.
	const FCase Cases[] = {
		{"hunyuan_3d_3_1", 0, "", 40},
		{"hunyuan_3d_3_1", 100000, "", 55},
		{"meshy_6", 0, "", -1},
		// The default count with a texture: the first 8k entry with the price key.
		{"meshy_7", 0, "8k", 30},
		{"meshy_7", 100000, "8k", 33},
		// A matching option without a number under the key: the entry's own price, or none.
		{"meshy_7", 0, "2k", -1},
		{"meshy_7", 100000, "2k", 12},
		{"tripo_h3_1", 40000, "detailed", 35},
		{"tripo_h3_1", 40000, "standard", 25},
	};
	for (const FCase& Case : Cases)
	{
		// Priced through Resolve, so a count of 0 has become the model's default before Cost
		// compares it.
		const FTeskuGen3dSelection Selection = Catalogue.Resolve(FString(Case.Model), Case.Count, FString(Case.Texture));
		EXPECT_EQ(FTeskuGen3dCatalogue::Cost(Pricing, Selection), Case.Cost) << Case.Model << " " << Case.Count << " " << Case.Texture;
	}
	EXPECT_EQ(FTeskuGen3dCatalogue::Cost(nullptr, Catalogue.Resolve(TEXT(""), 0, TEXT(""))), -1);
	EXPECT_EQ(FTeskuGen3dCatalogue::Cost(CatalogueParse("{}"), Catalogue.Resolve(TEXT(""), 0, TEXT(""))), -1);
	// An entry without a model matches only a model without an id.
	FTeskuGen3dSelection Nameless;
	// Count and default are equal so that default_credit_cost is the key read, the only one the
	// entry without a model has.
	Nameless.Model.DefaultPolygonCount = 5;
	Nameless.PolygonCount = 5;
	EXPECT_EQ(FTeskuGen3dCatalogue::Cost(Pricing, Nameless), 99);
}

TEST(FTeskuGen3dCatalogue, WritesCountsAndTextureLabelsForPeople)
{
	struct FCount
	{
		int32 Count;
		const char* Text;
	};
	// Thousands are cut, not rounded, so 999999 is 999K and never 1000K. Millions keep every digit
	// that matters, as in 1.234567M, and drop trailing zeros. Numbers below 1000, negative ones
	// included, are written as they are.
	for (const FCount& Case : {FCount{0, "0"}, FCount{999, "999"}, FCount{1000, "1K"}, FCount{30000, "30K"}, FCount{999999, "999K"},
			 FCount{500000, "500K"}, FCount{1000000, "1M"}, FCount{1500000, "1.5M"}, FCount{1100000, "1.1M"}, FCount{7700000, "7.7M"},
			 FCount{1234567, "1.234567M"}, FCount{-20, "-20"}})
	{
		EXPECT_EQ(Utf8(FTeskuGen3dCatalogue::FormatCount(Case.Count)), Case.Text) << Case.Count;
	}
	struct FLabel
	{
		const char* Value;
		const char* Label;
	};
	// Standard and detailed are written as words whatever their case; any other value is put in
	// capitals, so 4k becomes 4K and fine becomes FINE.
	for (const FLabel& Case : {FLabel{"standard", "Standard"}, FLabel{"DETAILED", "Detailed"}, FLabel{"4k", "4K"}, FLabel{"fine", "FINE"}, FLabel{"", ""}})
	{
		EXPECT_EQ(Utf8(FTeskuGen3dCatalogue::TextureLabel(FString(Case.Value))), Case.Label) << Case.Value;
	}
}
