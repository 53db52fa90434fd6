// The enrichment parser: texts of the service (JSON, Python literals, literals inside strings) to
// fields or an exact error, the number and string conversions, and hostile package text.
#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Import/TeskuEnrichmentParser.h"
#include "Import/TeskuEnrichmentReaders.h"
#include "TeskuTestHelpers.h"

namespace
{
	// Compared word for word below. The first error means that the text could not be read at all,
	// the second that it was read but gave no object with fields.
	const char* const NeitherError = "Enrichment is neither JSON nor a Python literal.";
	const char* const NotObjectError = "Enrichment is not an object.";

	// A failed parse is reported here but does not stop the test, so callers still receive a
	// record, reset to its defaults apart from the raw text.
	FTeskuEnrichment ParseOk(const FString& Text)
	{
		FTeskuEnrichment Out;
		FString Error;
		EXPECT_TRUE(ParseEnrichment(Text, Out, &Error)) << Utf8(Text) << ": " << Utf8(Error);
		return Out;
	}
}

// Every row must parse, be marked valid and keep its source text; its own lambda then looks at the
// fields the row is about.
TEST(TeskuEnrichmentParser, TextsGiveTheirFields)
{
	struct FCase
	{
		const char* What;
		const TCHAR* Text;
		// Returns void because ASSERT_EQ leaves the function with a plain return. That leaves only
		// the lambda, so a wrong count protects the indexing after it while the remaining rows
		// still run.
		TFunction<void(const FTeskuEnrichment&)> Check;
	};
	// Lists drop repeats without regard to case and keep the first spelling: "wood" and "Wood"
	// leave three tags of four. Words such as "unknown" and "none" count as absent, both as a bare
	// string and as the value of a term.
	const FCase Cases[] = {
		{"tags are unique without case, in order", TEXT(R"({"tags": ["wood", "storage", "shipping", "Wood"]})"),
			[](const FTeskuEnrichment& E) { ASSERT_EQ(E.Tags.Num(), 3); EXPECT_EQ(Utf8(E.Tags[2]), "shipping"); }},
		{"null, unknown and none terms stay unset", TEXT(R"({"detail": null, "style_period": {"value": "unknown"}, "region": "none"})"),
			[](const FTeskuEnrichment& E) { EXPECT_FALSE(E.Detail.IsSet()); EXPECT_FALSE(E.StylePeriod.IsSet()); EXPECT_FALSE(E.Region.IsSet()); }},
		{"review reasons show spaces", TEXT(R"({"review_reasons": ["low_confidence_material", "scale_guess"], "needs_review": true})"),
			[](const FTeskuEnrichment& E) { ASSERT_EQ(E.ReviewReasons.Num(), 2); EXPECT_EQ(Utf8(E.ReviewReasons[0]), "low confidence material"); EXPECT_TRUE(E.bNeedsReview); }},
		{"a plain string term is value and token", TEXT(R"({"category": "brass"})"),
			[](const FTeskuEnrichment& E) { EXPECT_EQ(Utf8(E.Category.Value), "brass"); EXPECT_EQ(Utf8(E.Category.Token), "brass"); }},
		{"a Python term keeps its Q-code", TEXT("{'category': {'value': 'oak', 'token': 'oak', 'qcode': 'Q12004'}}"),
			[](const FTeskuEnrichment& E) { EXPECT_EQ(Utf8(E.Category.Value), "oak"); EXPECT_EQ(Utf8(E.Category.QCode), "Q12004"); }},
		{"a Python dict with a trailing comma and True", TEXT("{'display_name': 'Bench', 'tags': ['oak',], 'needs_review': True}"),
			[](const FTeskuEnrichment& E) { EXPECT_EQ(Utf8(E.DisplayName), "Bench"); EXPECT_EQ(E.Tags.Num(), 1); EXPECT_TRUE(E.bNeedsReview); }},
		{"a JSON string holding the object", TEXT(R"("{\"display_name\": \"Lamp\"}")"),
			[](const FTeskuEnrichment& E) { EXPECT_EQ(Utf8(E.DisplayName), "Lamp"); }},
		{"a string inside a string inside a string", TEXT(R"("\"{'display_name': 'Deep'}\"")"),
			[](const FTeskuEnrichment& E) { EXPECT_EQ(Utf8(E.DisplayName), "Deep"); }},
		{"JSON with a capitalised Python boolean", TEXT(R"({"needs_review": True, "display_name": "Crate"})"),
			[](const FTeskuEnrichment& E) { EXPECT_TRUE(E.bNeedsReview); EXPECT_EQ(Utf8(E.DisplayName), "Crate"); }},
		{"booleans from strings, Python words and numbers",
			TEXT("{'needs_review': 'false', 'physics': {'hollow': False}}"),
			[](const FTeskuEnrichment& E) { EXPECT_FALSE(E.bNeedsReview); EXPECT_FALSE(E.bHollow); }},
		{"a hollow of 1 is true", TEXT(R"({"physics": {"hollow": 1}})"), [](const FTeskuEnrichment& E) { EXPECT_TRUE(E.bHollow); }},
		{"a hollow of 1e-9 is false", TEXT(R"({"physics": {"hollow": 0.000000001, "preset": {"token": "rigid"}}})"),
			[](const FTeskuEnrichment& E) { EXPECT_FALSE(E.bHollow); EXPECT_EQ(Utf8(E.PhysicsPreset), "rigid"); }},
		{"a material word and a material with an unset detail",
			TEXT("{'materials': ['ceramic', {'material_class': 'metal', 'substrate': 'metal_brass', 'substrate_detail': None}]}"),
			[](const FTeskuEnrichment& E) {
				// Both forms may stand in one list: the bare word fills MaterialClass, the dict
				// fills its fields by key, and Python's None leaves SubstrateDetail unset.
				ASSERT_EQ(E.Materials.Num(), 2);
				EXPECT_EQ(Utf8(E.Materials[0].MaterialClass.Value), "ceramic");
				EXPECT_EQ(Utf8(E.Materials[1].Substrate.Token), "metal_brass");
				EXPECT_FALSE(E.Materials[1].SubstrateDetail.IsSet());
			}},
		{"a material under its older key and one written as a bare term",
			TEXT(R"({"materials": [{"material": "glass", "finish": "gloss"}, {"value": "wood"}, {"finish": null}, null]})"),
			[](const FTeskuEnrichment& E) {
				// Four entries go in and two come out. "material" stands in for "material_class",
				// and an entry with just a "value" is read as the class itself.
				ASSERT_EQ(E.Materials.Num(), 2) << "the entry with nothing set and the null are dropped";
				EXPECT_EQ(Utf8(E.Materials[0].MaterialClass.Value), "glass");
				EXPECT_EQ(Utf8(E.Materials[0].Finish.Token), "gloss");
				EXPECT_EQ(Utf8(E.Materials[1].MaterialClass.Value), "wood");
			}},
		{"numeric strings are dimensions", TEXT(R"({"dimensions": {"width_meters": "0.5", "depth_meters": 0.25, "height_meters": 1}})"),
			[](const FTeskuEnrichment& E) { EXPECT_EQ(E.DimensionsM, FVector(0.5, 0.25, 1.0)); }},
		{"a missing depth leaves the size zero", TEXT(R"({"dimensions": {"width_meters": 0.5, "height_meters": 1}})"),
			[](const FTeskuEnrichment& E) { EXPECT_EQ(E.DimensionsM, FVector::ZeroVector); }},
		{"a non-numeric depth leaves the size zero", TEXT(R"({"dimensions": {"width_meters": 0.5, "depth_meters": "deep", "height_meters": 1}})"),
			[](const FTeskuEnrichment& E) { EXPECT_EQ(E.DimensionsM, FVector::ZeroVector); }},
		{"physics numbers, and a density too large for a float reads as 0",
			TEXT(R"({"physics": {"density_kg_per_m3": 8500, "static_friction": "0.6", "restitution": true, "dynamic_friction": 1e300}})"),
			[](const FTeskuEnrichment& E) {
				// The string "0.6" and the boolean true are accepted as numbers, the latter as 1.
				// The friction of 1e300 lies beyond the float range of about 3.4e38 and becomes 0
				// instead of infinity. 0.6 has no exact binary form, hence the tolerant
				// comparison.
				EXPECT_EQ(E.DensityKgM3, 8500.0f);
				EXPECT_FLOAT_EQ(E.StaticFriction, 0.6f);
				EXPECT_EQ(E.Restitution, 1.0f);
				EXPECT_EQ(E.DynamicFriction, 0.0f);
			}},
		{"the cleanliness heading is dropped, duplicates too",
			TEXT(R"({"cleanliness": [{"token": "cleanliness"}, "dusty", "Dusty", {"value": "grimy", "token": "grimy"}]})"),
			[](const FTeskuEnrichment& E) { ASSERT_EQ(E.Cleanliness.Num(), 2); EXPECT_EQ(Utf8(E.Cleanliness[1].Token), "grimy"); }},
		{"conditions and placements from a literal inside a string",
			TEXT(R"({"conditions": "['worn', 'chipped', 'worn']", "placements": "floor"})"),
			[](const FTeskuEnrichment& E) { EXPECT_EQ(E.Conditions.Num(), 2); ASSERT_EQ(E.Placements.Num(), 1); EXPECT_EQ(Utf8(E.Placements[0].Value), "floor"); }},
		{"a term by name or label, with a Q-code dropped when nothing else is left",
			TEXT(R"({"setting": {"name": "kitchen"}, "region": {"label": "Nordic"}, "subcategory": {"value": "n/a", "qcode": "Q1", "source": "vlm"}})"),
			[](const FTeskuEnrichment& E) {
				// "name" and "label" serve as the value when there is no "value" key. "n/a" counts
				// as empty, and a Q-code without value or token identifies nothing, so it is
				// cleared while the source stays.
				EXPECT_EQ(Utf8(E.Setting.Value), "kitchen");
				EXPECT_EQ(Utf8(E.Region.Value), "Nordic");
				EXPECT_TRUE(E.Subcategory.QCode.IsEmpty());
				EXPECT_EQ(Utf8(E.Subcategory.Source), "vlm");
			}},
		{"ontology versions in key order, empty ones left out",
			TEXT(R"({"appearance_ontology_version": "3", "object_ontology_version": "1.2", "material_ontology_version": " "})"),
			[](const FTeskuEnrichment& E) {
				// The text lists the appearance version first, yet the object version must be the
				// first key: the order comes from the parser's own key list. The blank material
				// version is not stored.
				ASSERT_EQ(E.OntologyVersions.Num(), 2);
				TArray<FString> Keys;
				E.OntologyVersions.GetKeys(Keys);
				EXPECT_EQ(Utf8(Keys[0]), "object_ontology_version");
				EXPECT_EQ(Utf8(E.OntologyVersions[TEXT("appearance_ontology_version")]), "3");
			}},
		{"keys in any case, wrong types read as empty",
			TEXT(R"({"Display_Name": "Stool", "description_short": ["not", "text"], "schema_version": 2})"),
			[](const FTeskuEnrichment& E) { EXPECT_EQ(Utf8(E.DisplayName), "Stool"); EXPECT_TRUE(E.DescriptionShort.IsEmpty()); EXPECT_EQ(Utf8(E.SchemaVersion), "2"); }},
	};
	// The trace adds the row's description to failures, including those raised inside its lambda.
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		const FTeskuEnrichment Parsed = ParseOk(Case.Text);
		EXPECT_TRUE(Parsed.bValid);
		// RawJson holds the text as it came in, not the converted JSON, so a Python literal stays
		// a Python literal.
		EXPECT_EQ(Utf8(Parsed.RawJson), Utf8(Case.Text));
		Case.Check(Parsed);
	}
}

// On failure the record must come back empty and invalid, with just the raw text kept for later
// inspection.
TEST(TeskuEnrichmentParser, FailuresKeepTheRawTextAndSayWhy)
{
	struct FCase
	{
		const TCHAR* Text;
		const char* Error;
	};
	// "{}", "[1, 2]" and "42" are readable and so get the second error; an object without fields
	// counts as none. A set, a u-prefixed string, a function call and two values in a row are no
	// accepted literals and get the first.
	const FCase Cases[] = {
		{TEXT("not json at all"), NeitherError},
		{TEXT(""), NeitherError},
		{TEXT("   \n"), NeitherError},
		{TEXT("{}"), NotObjectError},
		{TEXT("[1, 2]"), NotObjectError},
		{TEXT("42"), NotObjectError},
		{TEXT("{'a': 1} {'b': 2}"), NeitherError},
		{TEXT("1] , [2"), NeitherError},
		{TEXT("{'set'}"), NeitherError},
		{TEXT("{u'name': 'x'}"), NeitherError},
		{TEXT("__import__('os').system('true')"), NeitherError},
	};
	for (const FCase& Case : Cases)
	{
		FTeskuEnrichment Out;
		// A stale value is planted so that a parser that only writes the fields it finds would be
		// caught.
		Out.DisplayName = TEXT("left over");
		FString Error;
		EXPECT_FALSE(ParseEnrichment(Case.Text, Out, &Error)) << Utf8(Case.Text);
		EXPECT_EQ(Utf8(Error), Case.Error) << Utf8(Case.Text);
		EXPECT_FALSE(Out.bValid);
		EXPECT_TRUE(Out.DisplayName.IsEmpty()) << "the record is reset first";
		EXPECT_EQ(Utf8(Out.RawJson), Utf8(Case.Text));
	}
	FTeskuEnrichment Out;
	EXPECT_FALSE(ParseEnrichment(TEXT("nope"), Out)) << "the error text is optional";

	// A string in a string in a string in a string: three rounds of unwrapping still leave a string.
	const auto Quote = [](const FString& Text) { return TEXT("\"") + Text.Replace(TEXT("\\"), TEXT("\\\\")).Replace(TEXT("\""), TEXT("\\\"")) + TEXT("\""); };
	// Quote doubles the backslashes before it escapes the quotes; the other way round it would
	// double the backslashes it had just added. The inner text is already a JSON string, so three
	// calls make four levels.
	const FString Nested = Quote(Quote(Quote(TEXT("\"x\""))));
	FString Error;
	EXPECT_FALSE(ParseEnrichment(Nested, Out, &Error)) << Utf8(Nested);
	EXPECT_EQ(Utf8(Error), NotObjectError) << Utf8(Nested);
	// One level fewer: after three rounds the dict itself is reached, which fixes the limit from
	// the other side.
	EXPECT_TRUE(ParseOk(Quote(Quote(Quote(TEXT("{'display_name': 'Three'}"))))).bValid) << "three strings deep still parses";
}

// Package text comes from outside, so extreme nesting and stray values must end in a null pointer
// or a default, not in a stack overflow.
TEST(TeskuEnrichmentParser, DeepOrTrailingPackageTextIsRefusedNotCrashed)
{
	// 10000 levels are well-formed JSON, so only a depth limit can refuse them; a reader that
	// recurses per level could run out of stack.
	const FString Deep = FString::ChrN(10000, TEXT('[')) + FString::ChrN(10000, TEXT(']'));
	EXPECT_FALSE(ParseJsonValue(Deep).IsValid()) << "the reader caps the depth";
	EXPECT_FALSE(ParseJsonOrPythonLiteral(Deep).IsValid());
	// Round brackets are not JSON, so this text tests the depth on the Python route as well.
	const FString DeepTuple = FString::ChrN(10000, TEXT('(')) + FString::ChrN(10000, TEXT(')'));
	EXPECT_FALSE(ParseJsonOrPythonLiteral(DeepTuple).IsValid());
	// The outer object is shallow and valid. Only the string under "materials" is too deep, and
	// that may cost this one field but not the record.
	const FString DeepInString = TEXT("{\"materials\": \"") + Deep + TEXT("\", \"display_name\": \"Kept\"}");
	EXPECT_EQ(Utf8(ParseOk(DeepInString).DisplayName), "Kept") << "a field that does not parse keeps its default";
	// Bare values are read by wrapping them in brackets. This text would turn into "[1] , [2]",
	// whose first array looks complete, so the reader must also notice what follows it.
	EXPECT_FALSE(ParseJsonValue(TEXT("1] , [2")).IsValid()) << "the wrapping brackets cannot be closed early";
	EXPECT_FALSE(ParseJsonValue(TEXT("1, 2")).IsValid()) << "two values are refused";
	// A JSON null is a valid value object of null type, while a failed parse gives a null pointer;
	// callers have to keep the two apart. ASSERT guards the dereference below.
	ASSERT_TRUE(ParseJsonValue(TEXT("null")).IsValid());
	EXPECT_TRUE(ParseJsonValue(TEXT("null"))->IsNull());
	EXPECT_EQ(ParseJsonValue(TEXT("\"x\""))->AsString(), TEXT("x"));
}

// The converter rewrites text without checking that the result is JSON, and the comparison is
// exact down to the spacing.
TEST(TeskuEnrichmentParser, PythonLiteralsBecomeJson)
{
	struct FCase
	{
		const TCHAR* Python;
		const char* Json;
	};
	// A comma before a closing bracket is dropped but the space or newline after it stays, hence
	// "[1, 2] }". JSON has no infinity or NaN, so both become null. "(7)" turns into an array,
	// although Python reads it as a plain 7. An open string is closed at the end of the text, and
	// unknown words such as a_b1 pass through unchanged, for the JSON reader to deal with.
	const FCase Cases[] = {
		{TEXT("{'a': True, 'b': None, 'c': 'it\\'s', 'd': (1, 2,), }"), R"({"a": true, "b": null, "c": "it's", "d": [1, 2] })"},
		{TEXT("[1., .5, 1_000, -inf, nan]"), "[1.0, 0.5, 1000, null, null]"},
		{TEXT("'say \"hi\"'"), R"("say \"hi\"")"},
		{TEXT(R"({"valid": [1, 2.5e-3, "json"]})"), R"({"valid": [1, 2.5e-3, "json"]})"},
		{TEXT("(7)"), "[7]"},
		{TEXT("'''tri'ple'''"), R"("tri'ple")"},
		{TEXT("\"\"\"a \"\" b\"\"\""), R"("a \"\" b")"},
		{TEXT("'open ended"), R"("open ended")"},
		{TEXT("{'x': +2, 'y': -.5, 'z': 1.e5, 'w': 1E+3}"), R"({"x": 2, "y": -0.5, "z": 1.0e5, "w": 1E+3})"},
		{TEXT("[FALSE, none, Infinity]"), "[false, null, null]"},
		{TEXT("{'k': 'v',\n}"), "{\"k\": \"v\"\n}"},
		{TEXT("[a_b1, x]"), "[a_b1, x]"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Utf8(PythonLiteralToJson(Case.Python)), Case.Json) << Utf8(Case.Python);
	}
}

// JSON wants a digit on both sides of the point and allows neither a leading plus nor underscores.
// So "1.e5" gains a zero and "+2" loses its sign, while the plus in the exponent of "6.02e+23" is
// legal and stays.
TEST(TeskuEnrichmentParser, NormalizePythonNumberTable)
{
	const TPair<const TCHAR*, const char*> Cases[] = {
		{TEXT("1."), "1.0"}, {TEXT(".5"), "0.5"}, {TEXT("-.5"), "-0.5"}, {TEXT("1_000"), "1000"}, {TEXT("+2"), "2"},
		{TEXT("1.e5"), "1.0e5"}, {TEXT("12"), "12"}, {TEXT("-3.25"), "-3.25"}, {TEXT("6.02e+23"), "6.02e+23"},
	};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(Utf8(NormalizePythonNumber(Case.Key)), Case.Value) << Utf8(Case.Key);
	}
}

// The literal is read from its opening quote and written out as a double-quoted JSON string; the
// return value is the index at which the caller goes on.
TEST(TeskuEnrichmentParser, CopyPythonStringEscapeTable)
{
	struct FCase
	{
		const TCHAR* Literal;
		const char* Json;
	};
	const FCase Cases[] = {
		{TEXT("'a\\\nb'"), R"("ab")"},
		{TEXT("'\\\"'"), R"("\"")"},
		{TEXT("'\\''"), R"("'")"},
		{TEXT("'\\/'"), R"("/")"},
		{TEXT("'\\\\'"), R"("\\")"},
		{TEXT("'\\0'"), R"("\u0000")"},
		{TEXT("'\\a'"), R"("\u0007")"},
		{TEXT("'\\b\\f\\n\\r\\t'"), R"("\b\f\n\r\t")"},
		{TEXT("'\\v'"), R"("\u000b")"},
		{TEXT("'\\u00e9'"), R"("\u00e9")"},
		{TEXT("'\\u12'"), R"("u12")"},
		{TEXT("'\\x41'"), R"("\u0041")"},
		{TEXT("'\\xZ1'"), R"("xZ1")"},
		{TEXT("'\\q'"), R"("q")"},
		{TEXT("'tab\there'"), R"("tab\there")"},
		{TEXT("'\x01'"), R"("\u0001")"},
		{TEXT("'end\\"), R"("end\\")"},
	};
	for (const FCase& Case : Cases)
	{
		FString Out;
		const FString Literal(Case.Literal);
		// Each literal fills its text, so the index must equal the length, also for the last one,
		// which has no closing quote.
		const int32 After = CopyPythonString(Literal, 0, Out);
		EXPECT_EQ(Utf8(Out), Case.Json) << Utf8(Literal);
		EXPECT_EQ(After, Literal.Len()) << Utf8(Literal);
	}
	FString Out;
	// The opening quote is at 4, a and b at 5 and 6 and the closing quote at 7, so reading resumes
	// at 8.
	EXPECT_EQ(CopyPythonString(TEXT("x = 'ab' + 1"), 4, Out), 8) << "the position after the closing quote";
}

// Calls the conversion helpers directly, to pin down null pointers, padding and letter case
// without a whole record around them.
TEST(TeskuEnrichmentParser, TheReadersOnTheirOwn)
{
	double Number = 0.0;
	// Spaces around numeric text are ignored.
	EXPECT_TRUE(ReadEnrichmentNumber(MakeShared<FJsonValueString>(TEXT(" 2.5 ")), Number));
	EXPECT_EQ(Number, 2.5);
	EXPECT_FALSE(ReadEnrichmentNumber(MakeShared<FJsonValueString>(TEXT("1e3")), Number)) << "no exponent in numeric text";
	EXPECT_FALSE(ReadEnrichmentNumber(MakeShared<FJsonValueNull>(), Number));
	// A missing field arrives as a null pointer and must read as no number, just like a JSON null.
	EXPECT_FALSE(ReadEnrichmentNumber(nullptr, Number));
	// The result is optional, so unrecognised text stays distinct from false and the caller can
	// keep its default.
	EXPECT_FALSE(ReadEnrichmentBool(MakeShared<FJsonValueString>(TEXT("yes"))).IsSet()) << "only true and false";
	EXPECT_TRUE(ReadEnrichmentBool(MakeShared<FJsonValueString>(TEXT(" TRUE "))).Get(false));
	// A null-like word reads as empty text even with padding and mixed case.
	EXPECT_EQ(Utf8(ReadEnrichmentString(MakeShared<FJsonValueString>(TEXT("  Null ")))), "");
	EXPECT_EQ(Utf8(ReadEnrichmentString(MakeShared<FJsonValueBoolean>(true))), "true");
	for (const TCHAR* Word : {TEXT(""), TEXT("None"), TEXT("NULL"), TEXT("Unknown"), TEXT("N/A"), TEXT("Indeterminate origin"), TEXT("setting not determinable")})
	{
		EXPECT_TRUE(IsNullLikeText(Word)) << Utf8(Word);
	}
	// Begins with the letters of "none", so the match must take the whole word and not a prefix.
	EXPECT_FALSE(IsNullLikeText(TEXT("nonexistent")));
	EXPECT_TRUE(ReadValueList(MakeShared<FJsonValueString>(TEXT("  "))).IsEmpty());
	EXPECT_EQ(ReadValueList(MakeShared<FJsonValueString>(TEXT("(1, None, 2)"))).Num(), 2) << "a tuple in a string, nulls skipped";
	// Text that looks like a dict is parsed first, so the token comes from the dict and not from
	// the whole string.
	const FTeskuTerm Term = ReadEnrichmentTerm(MakeShared<FJsonValueString>(TEXT("{'value': 'Oak', 'token': 'wood_oak'}")));
	EXPECT_EQ(Utf8(Term.Token), "wood_oak");
	EXPECT_FALSE(ReadEnrichmentTerm(MakeShared<FJsonValueString>(TEXT("[1]"))).IsSet()) << "an array is no term";
	const TSharedPtr<FJsonValue> Plain = MakeShared<FJsonValueString>(TEXT("{not a literal"));
	// Shared pointers compare by address, so this asks for the same object back and not an equal
	// copy.
	EXPECT_EQ(UnwrapNestedLiteral(Plain), Plain) << "text that does not parse is returned unchanged";
	EXPECT_FALSE(UnwrapNestedLiteral(nullptr).IsValid());
}
