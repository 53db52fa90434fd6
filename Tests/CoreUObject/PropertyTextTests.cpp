/*
 * Checks how reflected properties turn their values into text, read them back, copy and compare.
 * Small helpers find a property by name on UTestSettings and work on that member inside a live
 * object, so the tests go through the registered reflection data and not straight through the C++
 * fields. Most cases sit in tables whose rows run from top to bottom on a single object, which
 * means a row can see what an earlier one left behind.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "ObjectTestEnvironment.h"
#include "TeskuTestHelpers.h"
#include "UObject/UnrealType.h"

namespace
{
	// The lookup goes to UTestSettings whatever object the caller holds, so Export and Import must
	// be given an object of that class. A name that is not registered stops at the check and not
	// later on a null property.
	FProperty* Prop(const TCHAR* Name)
	{
		FProperty* Property = UTestSettings::StaticClass()->FindPropertyByName(FName(Name));
		check(Property);
		return Property;
	}

	// Null is passed where a default value could go, and the members still at their defaults are
	// expected in the text too, such as X=0 and Tag=None in Point.
	FString Export(UObject* Object, const TCHAR* Name, int32 PortFlags = PPF_None)
	{
		FString Text;
		FProperty* Property = Prop(Name);
		Property->ExportTextItem_Direct(Text, Property->ContainerPtrToValuePtr<void>(Object), nullptr, Object, PortFlags);
		return Text;
	}

	// The property returns null when the text cannot be read. That is all this reports: a caller
	// does not learn where reading stopped.
	bool Import(UObject* Object, const TCHAR* Name, const TCHAR* Text, int32 PortFlags = PPF_None)
	{
		FProperty* Property = Prop(Name);
		return Property->ImportText_Direct(Text, Property->ContainerPtrToValuePtr<void>(Object), Object, PortFlags) != nullptr;
	}
}

using FPropertyText = FObjectTest;

TEST_F(FPropertyText, DefaultsAreWrittenInTheEngineTextForm)
{
	UTestSettings* Object = NewObject<UTestSettings>();
	// Spaces and quotes inside the elements show that array elements are quoted and their inner
	// quotes escaped, even without PPF_Delimited.
	Object->Words = {TEXT("a b"), TEXT("say \"hi\"")};
	Object->Point.Steps = {1, 2};
	const struct
	{
		const TCHAR* Name;
		int32 PortFlags;
		const char* Expected;
	} Cases[] = {
		{TEXT("bFlag"), PPF_None, "True"},
		{TEXT("Count"), PPF_None, "3"},
		{TEXT("Big"), PPF_None, "1"},
		{TEXT("Ratio"), PPF_None, "0.5"},
		{TEXT("Precise"), PPF_None, "0.25"},
		{TEXT("Label"), PPF_None, "start"},
		{TEXT("Label"), PPF_Delimited, "\"start\""},
		{TEXT("Tag"), PPF_None, "Alpha"},
		{TEXT("Tag"), PPF_Delimited, "\"Alpha\""},
		{TEXT("Shape"), PPF_None, "Round"},
		{TEXT("Point"), PPF_None, "(Label=\"\",X=0,Tag=None,Steps=(1,2))"},
		{TEXT("Words"), PPF_None, "(\"a b\",\"say \\\"hi\\\"\")"},
		{TEXT("Asset"), PPF_None, ""},
		{TEXT("Asset"), PPF_Delimited, "\"\""},
		{TEXT("Folder"), PPF_None, "(Path=\"\")"},
	};
	for (const auto& Case : Cases) { EXPECT_EQ(Utf8(Export(Object, Case.Name, Case.PortFlags)), Case.Expected) << Utf8(Case.Name); }
}

// The order of the rows matters for Point. The first leaves Label="a,b)" and X=4; the second skips
// the unknown member, keeps X at 4 because "oops" is no number, and reads (3,x,4) as (3,4), so the
// bad element is dropped.
TEST_F(FPropertyText, ValuesReadBackFromText)
{
	UTestSettings* Object = NewObject<UTestSettings>();
	const struct
	{
		const TCHAR* Name;
		const TCHAR* Text;
		const char* ExportedAfter;
	} Cases[] = {
		{TEXT("bFlag"), TEXT("false"), "False"},
		{TEXT("bFlag"), TEXT(" Yes "), "True"},
		{TEXT("Count"), TEXT("-17"), "-17"},
		{TEXT("Count"), TEXT("+5"), "5"},
		{TEXT("Big"), TEXT("9223372036854775807"), "9223372036854775807"},
		{TEXT("Ratio"), TEXT("0.1"), "0.1"},
		{TEXT("Ratio"), TEXT("2"), "2.0"},
		{TEXT("Label"), TEXT("  kept as it is "), "  kept as it is "},
		{TEXT("Tag"), TEXT("None"), "None"},
		{TEXT("Tag"), TEXT("Beta"), "Beta"},
		{TEXT("Shape"), TEXT("Spiky"), "Spiky"},
		{TEXT("Shape"), TEXT("ETestShape::Square"), "Square"},
		{TEXT("Point"), TEXT("(X=4, Label=\"a,b)\")"), "(Label=\"a,b)\",X=4,Tag=None,Steps=())"},
		{TEXT("Point"), TEXT("(Unknown=(1,2),Tag=\"T\",X=oops,Steps=(3,x,4))"), "(Label=\"a,b)\",X=4,Tag=\"T\",Steps=(3,4))"},
		{TEXT("Words"), TEXT("(\"one\", two ,\"th\\\"ree\")"), "(\"one\",\"two\",\"th\\\"ree\")"},
		{TEXT("Words"), TEXT("()"), "()"},
		{TEXT("Asset"), TEXT("/Game/A.A"), "/Game/A.A"},
		{TEXT("SettingsClass"), TEXT("/Script/CoreUObjectTests.TestMoreSettings"), "/Script/CoreUObjectTests.TestMoreSettings"},
		{TEXT("Folder"), TEXT("(Path=\"C:\\\\Work\")"), "(Path=\"C:\\\\Work\")"},
	};
	for (const auto& Case : Cases)
	{
		EXPECT_TRUE(Import(Object, Case.Name, Case.Text)) << Utf8(Case.Name) << " " << Utf8(Case.Text);
		// Comparing exported text also shows the normal form of each value: " Yes " comes back as
		// True, "2" as 2.0 and ETestShape::Square as Square.
		EXPECT_EQ(Utf8(Export(Object, Case.Name)), Case.ExportedAfter) << Utf8(Case.Name) << " " << Utf8(Case.Text);
	}
	// Exported text doubles the backslash, so the field itself is read here to prove that the
	// value holds a single one.
	EXPECT_EQ(Utf8(Object->Folder.Path), "C:\\Work");
}

// Whole-value failures, unlike the bad members inside a struct that are passed over. 2147483648 is
// one above the largest int32, and "12abc" shows that a number followed by other characters is
// refused.
TEST_F(FPropertyText, TextOfTheWrongShapeLeavesTheValueAlone)
{
	UTestSettings* Object = NewObject<UTestSettings>();
	const struct
	{
		const TCHAR* Name;
		const TCHAR* Text;
	} Cases[] = {
		{TEXT("bFlag"), TEXT("maybe")},
		{TEXT("Count"), TEXT("abc")},
		{TEXT("Count"), TEXT("12abc")},
		{TEXT("Count"), TEXT("2147483648")},
		{TEXT("Count"), TEXT("1.5")},
		{TEXT("Count"), TEXT("")},
		{TEXT("Big"), TEXT("99999999999999999999")},
		{TEXT("Ratio"), TEXT("half")},
		{TEXT("Shape"), TEXT("Hexagon")},
		{TEXT("Point"), TEXT("X=4")},
		{TEXT("Words"), TEXT("one,two")},
	};
	for (const auto& Case : Cases)
	{
		// Taken afresh for each row, so a failed import that had already written part of the value
		// would show.
		const FString Before = Export(Object, Case.Name);
		EXPECT_FALSE(Import(Object, Case.Name, Case.Text)) << Utf8(Case.Name) << " " << Utf8(Case.Text);
		EXPECT_EQ(Utf8(Export(Object, Case.Name)), Utf8(Before)) << Utf8(Case.Name);
	}
}

TEST_F(FPropertyText, ValuesCopyAndCompare)
{
	UTestSettings* First = NewObject<UTestSettings>();
	UTestSettings* Second = NewObject<UTestSettings>();
	First->Points = {FTestPoint{TEXT("p"), 1, TEXT("t"), {1}}};
	First->Label = TEXT("Case");
	// The labels differ in case alone. FString's == ignores case, so Identical has to compare more
	// strictly than that operator.
	Second->Label = TEXT("case");
	for (const TCHAR* Name : {TEXT("Points"), TEXT("Label")})
	{
		FProperty* Property = Prop(Name);
		EXPECT_FALSE(Property->Identical(Property->ContainerPtrToValuePtr<void>(First), Property->ContainerPtrToValuePtr<void>(Second))) << Utf8(Name);
		// The destination comes first: Second receives the value of First.
		Property->CopyCompleteValue(Property->ContainerPtrToValuePtr<void>(Second), Property->ContainerPtrToValuePtr<void>(First));
		EXPECT_TRUE(Property->Identical(Property->ContainerPtrToValuePtr<void>(First), Property->ContainerPtrToValuePtr<void>(Second))) << Utf8(Name);
	}
	EXPECT_EQ(Utf8(Second->Points[0].Label), "p");
	EXPECT_EQ(Utf8(Prop(TEXT("Points"))->GetCPPType()), "TArray<TestPoint>");
	// EditOnly has a DisplayName in its metadata. bFlag has none, so its name is derived, without
	// the leading b.
	EXPECT_EQ(Utf8(Prop(TEXT("EditOnly"))->GetDisplayNameText().ToString()), "Edited only");
	EXPECT_EQ(Utf8(Prop(TEXT("bFlag"))->GetDisplayNameText().ToString()), "Flag");
}
