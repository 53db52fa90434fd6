/*
 * Checks the schema validator, the schema builders and the parameter readers on small JSON inputs.
 * A shared fixture schema is validated against a table of JSON texts, and the fault messages
 * become a std::string vector so that one comparison covers their number, wording and order.
 * Further tests validate single values, ask for the type name of values, and compare built schemas
 * as condensed text. The last test reads one parameter object through the converting readers,
 * giving each a default that differs from the stored value wherever the two could be confused.
 */
#include "CoreMinimal.h"

#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "CommandTestHelpers.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonValue.h"

namespace
{
	/** name (required, 1 to 10), count 0..5, ratio, on, mode a|b, ids (at most 2), maybe string|null, nested {x required}. */
	TSharedPtr<FJsonObject> FixtureSchema()
	{
		// Object takes the fields as ordered pairs and the required names as a separate list, so a
		// field is optional unless it is named there. Here name is required at the top and x
		// inside nested: leaving nested out passes, while an empty nested object fails on x.
		return FTeskuSchema::Object(
			{
				MakeTuple(FString(TEXT("name")), FTeskuSchema::String(TEXT(""), 1, 10)),
				MakeTuple(FString(TEXT("count")), FTeskuSchema::Integer(TEXT(""), 0, 5)),
				MakeTuple(FString(TEXT("ratio")), FTeskuSchema::Number(TEXT(""))),
				MakeTuple(FString(TEXT("on")), FTeskuSchema::Bool(TEXT(""))),
				MakeTuple(FString(TEXT("mode")), FTeskuSchema::Enum({TEXT("a"), TEXT("b")}, TEXT(""))),
				MakeTuple(FString(TEXT("ids")), FTeskuSchema::Ids(TEXT(""), 2)),
				MakeTuple(FString(TEXT("maybe")), FTeskuSchema::OneOfTypes({TEXT("string"), TEXT("null")}, TEXT(""))),
				MakeTuple(FString(TEXT("nested")), FTeskuSchema::Object({MakeTuple(FString(TEXT("x")), FTeskuSchema::Integer(TEXT("")))}, {TEXT("x")})),
			},
			{TEXT("name")});
	}

	// Keeps the order of the faults, since the order is part of what the tests fix. No faults give
	// an empty vector, which is how a table row states that its input is valid.
	std::vector<std::string> Messages(const TArray<FString>& Found)
	{
		std::vector<std::string> Out;
		for (const FString& Message : Found)
		{
			Out.push_back(Utf8(Message));
		}
		return Out;
	}
}

TEST(FTeskuSchema, ValidatesTheFixtureCases)
{
	// Params is the JSON text of a whole parameter object; Expected is the complete list of
	// messages, so an extra fault fails a case just as a lost one does.
	struct FCase
	{
		const char* Params;
		std::vector<std::string> Expected;
	};
	// Rows worth knowing before a change: 2.0 passes as an integer because it has no fraction,
	// while 1.5 and true do not. The value "A" passes for mode, so enum texts match without regard
	// to case. A value of the wrong type yields the type message alone, with no length or range
	// message after it. Bounds are printed with a decimal, as in "<= 5.0", even for an integer
	// field.
	const FCase Cases[] = {
		{R"({"name":"x"})", {}},
		{R"({"name":"x","count":2.0,"ratio":0.5,"maybe":null})", {}},
		{R"({})", {"params.name is required"}},
		{R"({"name":""})", {"params.name must be at least 1 characters"}},
		{R"({"name":"abcdefghijklmnop"})", {"params.name must be at most 10 characters"}},
		{R"({"name":3})", {"params.name must be string"}},
		{R"({"name":null})", {"params.name must be string"}},
		{R"({"name":"x","extra":1})", {"params.extra is not a known parameter"}},
		{R"({"name":"x","count":7})", {"params.count must be <= 5.0"}},
		{R"({"name":"x","count":-1})", {"params.count must be >= 0.0"}},
		{R"({"name":"x","count":1.5})", {"params.count must be integer"}},
		{R"({"name":"x","count":true})", {"params.count must be integer"}},
		{R"({"name":"x","on":1})", {"params.on must be boolean"}},
		{R"({"name":"x","mode":"c"})", {"params.mode must be one of ['a', 'b']"}},
		{R"({"name":"x","mode":"A"})", {}},
		{R"({"name":"x","ids":[]})", {"params.ids must hold at least 1 item(s)"}},
		{R"({"name":"x","ids":["a","b","c"]})", {"params.ids must hold at most 2 item(s)"}},
		{R"({"name":"x","ids":["a",""]})", {"params.ids[1] must be at least 1 characters"}},
		{R"({"name":"x","ids":[1]})", {"params.ids[0] must be string"}},
		{R"({"name":"x","maybe":2})", {"params.maybe must be string or null"}},
		{R"({"name":"x","nested":{}})", {"params.nested.x is required"}},
		{R"({"name":"x","nested":{"x":1,"y":2}})", {"params.nested.y is not a known parameter"}},
		{R"({"name":"x","nested":5})", {"params.nested must be object"}},
		// Several faults: required names first, then the fields in the object's own order.
		{R"({"count":9,"bogus":true,"mode":"z","ids":["", 2]})",
			{"params.name is required", "params.count must be <= 5.0", "params.bogus is not a known parameter",
				"params.mode must be one of ['a', 'b']", "params.ids[0] must be at least 1 characters", "params.ids[1] must be string"}},
	};
	// One schema serves all the rows, so validation must leave it unchanged; otherwise the result
	// of a row would depend on the rows before it.
	const TSharedPtr<FJsonObject> Schema = FixtureSchema();
	for (const FCase& Case : Cases)
	{
		// The last argument is the path that begins each message. Nested fields extend it with a
		// dot and elements with an index, as in params.nested.x and params.ids[1]. The JSON text
		// is printed on failure because the rows have no names.
		EXPECT_EQ(Messages(FTeskuSchema::ValidateObject(Schema, JsonObject(Case.Params), TEXT("params"))), Case.Expected) << Case.Params;
	}
}

TEST(FTeskuSchema, NullObjectAndNullSchema)
{
	// A null object is checked as if it were an empty one, so the required name is still reported.
	EXPECT_EQ(Messages(FTeskuSchema::ValidateObject(FixtureSchema(), nullptr, TEXT("params"))),
		std::vector<std::string>{"params.name is required"});
	// The empty schema requires nothing, so here the null object passes.
	EXPECT_TRUE(FTeskuSchema::ValidateObject(FTeskuSchema::Empty(), nullptr, TEXT("params")).IsEmpty());
	// With no schema there is no rule to break, and the number is accepted.
	EXPECT_TRUE(FTeskuSchema::Validate(nullptr, MakeShared<FJsonValueNumber>(1.0), TEXT("params")).IsEmpty());
	// A missing value is null: it passes a nullable type and fails any other.
	EXPECT_TRUE(FTeskuSchema::Validate(FTeskuSchema::OneOfTypes({TEXT("null")}, TEXT("")), nullptr, TEXT("v")).IsEmpty());
	EXPECT_EQ(Messages(FTeskuSchema::Validate(FTeskuSchema::Bool(TEXT("")), nullptr, TEXT("v"))), std::vector<std::string>{"v must be boolean"});
}

TEST(FTeskuSchema, BoundsApplyWithoutATypeAndTypeNamesIgnoreCase)
{
	// This schema has no type key, so each bound must pick the values it applies to. The text
	// "abc" has 3 characters, over the limit of 2, and is not held against maximum; the number 1.0
	// is over 0.5 and is not held against maxLength.
	TSharedPtr<FJsonObject> Untyped = MakeShared<FJsonObject>();
	Untyped->SetNumberField(TEXT("maxLength"), 2);
	Untyped->SetNumberField(TEXT("maximum"), 0.5);
	EXPECT_EQ(Messages(FTeskuSchema::Validate(Untyped, MakeShared<FJsonValueString>(TEXT("abc")), TEXT("v"))),
		std::vector<std::string>{"v must be at most 2 characters"});
	EXPECT_EQ(Messages(FTeskuSchema::Validate(Untyped, MakeShared<FJsonValueNumber>(1.0), TEXT("v"))),
		std::vector<std::string>{"v must be <= 0.5"});

	// The upper case type name has to accept a plain string value, or a schema spelled this way
	// would reject everything.
	TSharedPtr<FJsonObject> Upper = MakeShared<FJsonObject>();
	Upper->SetStringField(TEXT("type"), TEXT("STRING"));
	EXPECT_TRUE(FTeskuSchema::Validate(Upper, MakeShared<FJsonValueString>(TEXT("x")), TEXT("v")).IsEmpty());
}

TEST(FTeskuSchema, TypesOfValues)
{
	struct FCase
	{
		TSharedPtr<FJsonValue> Value;
		const char* Type;
	};
	// A missing pointer and a JSON null share one name. A number counts as an integer when it is
	// whole within a small tolerance, so 3.0000000001 is an integer and 3.5 is not. The text "1"
	// stays a string: naming a type involves no conversion.
	const FCase Cases[] = {
		{nullptr, "null"},
		{MakeShared<FJsonValueNull>(), "null"},
		{MakeShared<FJsonValueString>(TEXT("1")), "string"},
		{MakeShared<FJsonValueNumber>(3.0), "integer"},
		{MakeShared<FJsonValueNumber>(3.0000000001), "integer"},
		{MakeShared<FJsonValueNumber>(3.5), "number"},
		{MakeShared<FJsonValueBoolean>(true), "boolean"},
		{MakeShared<FJsonValueArray>(TArray<TSharedPtr<FJsonValue>>()), "array"},
		{MakeShared<FJsonValueObject>(MakeShared<FJsonObject>()), "object"},
	};
	for (const FCase& Case : Cases)
	{
		// TypeOf and IsType have to agree, so the name the first gives is passed back to the
		// second.
		EXPECT_EQ(Utf8(FTeskuSchema::TypeOf(Case.Value)), Case.Type);
		EXPECT_TRUE(FTeskuSchema::IsType(Case.Value, FString(UTF8_TO_TCHAR(Case.Type)))) << Case.Type;
	}
	// A whole number satisfies "number" as well as "integer", although TypeOf names the narrower
	// one. An unknown type name matches nothing instead of letting the value through.
	EXPECT_TRUE(FTeskuSchema::IsType(MakeShared<FJsonValueNumber>(3.0), TEXT("number")));
	EXPECT_FALSE(FTeskuSchema::IsType(MakeShared<FJsonValueNumber>(3.0), TEXT("decimal")));
}

TEST(FTeskuSchema, BuildersWriteTheirKeysInOrder)
{
	struct FCase
	{
		TSharedPtr<FJsonObject> Schema;
		const char* Expected;
	};
	// An empty description is left out, and so is a length or item count of -1, while 0 is a real
	// bound and is written, as in "minItems":0. Ids sets minLength and minItems to 1 by itself,
	// which is why the fixture rejects an empty list and an empty id. Object keeps the fields as
	// given, b before a, and Empty writes no required key.
	const FCase Cases[] = {
		{FTeskuSchema::String(TEXT("d"), 1, 5), R"({"type":"string","description":"d","minLength":1,"maxLength":5})"},
		{FTeskuSchema::String(TEXT(""), -1, -1), R"({"type":"string"})"},
		{FTeskuSchema::Integer(TEXT(""), 0, FTeskuSchema::NoMaximum), R"({"type":"integer","minimum":0})"},
		{FTeskuSchema::Number(TEXT("n"), FTeskuSchema::NoMinimum, 2.5), R"({"type":"number","description":"n","maximum":2.5})"},
		{FTeskuSchema::Bool(TEXT("b")), R"({"type":"boolean","description":"b"})"},
		{FTeskuSchema::Enum({TEXT("a"), TEXT("b")}, TEXT("")), R"({"type":"string","enum":["a","b"]})"},
		{FTeskuSchema::Array(nullptr, TEXT(""), 0, -1), R"({"type":"array","minItems":0})"},
		{FTeskuSchema::StringArray(TEXT("s")), R"({"type":"array","description":"s","items":{"type":"string"}})"},
		{FTeskuSchema::Ids(TEXT("i"), 3), R"({"type":"array","description":"i","items":{"type":"string","minLength":1},"minItems":1,"maxItems":3})"},
		{FTeskuSchema::Ids(TEXT(""), -1), R"({"type":"array","items":{"type":"string","minLength":1},"minItems":1})"},
		{FTeskuSchema::AnyObject(TEXT("o")), R"({"type":"object","description":"o"})"},
		{FTeskuSchema::OneOfTypes({TEXT("string")}, TEXT("")), R"({"type":["string"]})"},
		{FTeskuSchema::Empty(), R"({"type":"object","properties":{},"additionalProperties":false})"},
		{FTeskuSchema::Object({MakeTuple(FString(TEXT("b")), FTeskuSchema::Bool(TEXT(""))), MakeTuple(FString(TEXT("a")), FTeskuSchema::Bool(TEXT("")))}, {TEXT("a")}),
			R"({"type":"object","properties":{"b":{"type":"boolean"},"a":{"type":"boolean"}},"additionalProperties":false,"required":["a"]})"},
	};
	for (const FCase& Case : Cases)
	{
		// Comparing text instead of parsed objects makes the order of the keys part of the check.
		EXPECT_EQ(Condensed(Case.Schema), Case.Expected);
	}

	// WithDefault writes into the schema it is given and returns the same pointer. A schema object
	// shared by two fields would therefore get the default in both.
	const TSharedPtr<FJsonObject> Base = FTeskuSchema::Bool(TEXT(""));
	const TSharedPtr<FJsonObject> Defaulted = FTeskuSchema::WithDefault(Base, MakeShared<FJsonValueBoolean>(true));
	EXPECT_EQ(Defaulted.Get(), Base.Get());
	EXPECT_EQ(Condensed(Base), R"({"type":"boolean","default":true})");
}

TEST(FTeskuParams, ReadersFallBackToTheirDefaults)
{
	// One key for each kind of value, plus texts that may or may not convert and a number too
	// large for int32.
	const TSharedPtr<FJsonObject> Params = JsonObject(
		R"({"s":"text","n":2.5,"neg":-2.5,"digits":"12","letters":"abc","flag":"yes","off":false,"nul":null,"obj":{"k":1},"list":["a",1,true,{}],"big":1e20})");

	// Keys are found without regard to case, so "S" finds "s". A key holding JSON null counts as
	// absent, and a null object has no keys.
	EXPECT_TRUE(FTeskuParams::Has(Params, TEXT("s")));
	EXPECT_TRUE(FTeskuParams::Has(Params, TEXT("S")));
	EXPECT_FALSE(FTeskuParams::Has(Params, TEXT("nul")));
	EXPECT_FALSE(FTeskuParams::Has(Params, TEXT("missing")));
	EXPECT_FALSE(FTeskuParams::Has(nullptr, TEXT("s")));

	// Str converts a number to text, 2.5 to "2.5". An object has no text form, so it gives the
	// default, as do a missing key and a null object.
	EXPECT_EQ(Utf8(FTeskuParams::Str(Params, TEXT("s"), TEXT("d"))), "text");
	EXPECT_EQ(Utf8(FTeskuParams::Str(Params, TEXT("n"), TEXT("d"))), "2.5");
	EXPECT_EQ(Utf8(FTeskuParams::Str(Params, TEXT("missing"), TEXT("d"))), "d");
	EXPECT_EQ(Utf8(FTeskuParams::Str(Params, TEXT("obj"), TEXT("d"))), "d");
	EXPECT_EQ(Utf8(FTeskuParams::Str(nullptr, TEXT("s"), TEXT("d"))), "d");

	// Halves round upwards, not away from zero: 2.5 gives 3 and -2.5 gives -2. Numeric text
	// converts, other text gives the default 7, and 1e20 is held at the top of int32 instead of
	// wrapping.
	EXPECT_EQ(FTeskuParams::Int(Params, TEXT("n"), 0), 3);
	EXPECT_EQ(FTeskuParams::Int(Params, TEXT("neg"), 0), -2);
	EXPECT_EQ(FTeskuParams::Int(Params, TEXT("digits"), 0), 12);
	EXPECT_EQ(FTeskuParams::Int(Params, TEXT("letters"), 7), 7);
	EXPECT_EQ(FTeskuParams::Int(Params, TEXT("big"), 0), MAX_int32);
	EXPECT_DOUBLE_EQ(FTeskuParams::Num(Params, TEXT("n"), 0.0), 2.5);
	EXPECT_DOUBLE_EQ(FTeskuParams::Num(Params, TEXT("missing"), 4.0), 4.0);

	EXPECT_TRUE(FTeskuParams::Bool(Params, TEXT("flag"), false));
	// The default is true here, so this shows that a stored false is not mistaken for a missing
	// value.
	EXPECT_FALSE(FTeskuParams::Bool(Params, TEXT("off"), true));
	EXPECT_FALSE(FTeskuParams::Bool(Params, TEXT("letters"), true)) << "text always converts, so the default is not used";
	EXPECT_TRUE(FTeskuParams::Bool(Params, TEXT("missing"), true));

	const TSharedPtr<FJsonObject> Obj = FTeskuParams::Obj(Params, TEXT("obj"));
	ASSERT_TRUE(Obj.IsValid());
	// Because the object is shared, a caller that writes to the returned object changes the
	// parameters too.
	EXPECT_EQ(Obj.Get(), Params->GetObjectField(TEXT("obj")).Get()) << "shared, not copied";
	// A value of another type and a missing key both give a null pointer, not an empty object, so
	// callers have to check before using it.
	EXPECT_FALSE(FTeskuParams::Obj(Params, TEXT("s")).IsValid());
	EXPECT_FALSE(FTeskuParams::Obj(Params, TEXT("missing")).IsValid());

	const TArray<FString> List = FTeskuParams::Strings(Params, TEXT("list"));
	// An assertion, since List[1] below needs the elements to be there. The text, the number and
	// the boolean are read; the object at the end is not.
	ASSERT_EQ(List.Num(), 3) << "elements up to the first that does not read as text";
	EXPECT_EQ(Utf8(List[1]), "1");
	EXPECT_TRUE(FTeskuParams::Strings(Params, TEXT("missing")).IsEmpty());
	// A lone text is not treated as a list of one element.
	EXPECT_TRUE(FTeskuParams::Strings(Params, TEXT("s")).IsEmpty());
}
