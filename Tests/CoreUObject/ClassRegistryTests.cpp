/*
 * Checks the class registry and what is built on it: finding classes, structs and enums by name,
 * walking the class tree, and making objects from a class. Each class has a default object, made
 * once on demand with its config applied, and NewObject copies from it the members that the
 * class's property table lists. Two classes defined here serve the tests: one doubles a short
 * name, the other has a table with many kinds of value. Class and default objects belong to the
 * class, not to one test function, so the order of reading config, changing defaults and making
 * objects matters within a test.
 */
#include "CoreMinimal.h"

#include <atomic>
#include <thread>
#include <vector>
#include <gtest/gtest.h>
#include "ObjectTestEnvironment.h"
#include "TeskuTestHelpers.h"
#include "Templates/Casts.h"
#include "Testing/LogCapture.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectHash.h"
#include "UObject/UObjectIterator.h"

using FClassRegistry = FObjectTest;

namespace ClassRegistryOther
{
	// Shares its short name with ::UTestThing, as classes of two modules may.
	class UTestThing : public UObject
	{
		GENERATED_BODY()
		DECLARE_CLASS(UTestThing, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/OtherTests"), )

	public:
		UTestThing() = default;
		explicit UTestThing(const FObjectInitializer& Initializer) : UObject(Initializer) {}
	};
	// Stands inside the namespace so that UTestThing means this class and not the global one.
	IMPLEMENT_CLASS(UTestThing)
}

namespace ClassRegistryDefaults
{
	/** A member of each kind a table holds, the plain ones between the others, and two left out of the table. */
	class UTestDefaultsThing : public UObject
	{
		GENERATED_BODY()
		DECLARE_CLASS(UTestDefaultsThing, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/CoreUObjectTests"), )

	public:
		UTestDefaultsThing() = default;
		explicit UTestDefaultsThing(const FObjectInitializer& Initializer) : UObject(Initializer) {}
		bool bFlag = false;
		int8 Small = 0;
		uint16 Mid = 0;
		int32 Count = 0;
		FString Label;
		float Ratio = 0.0f;
		double Precise = 0.0;
		uint64 Big = 0;
		FName Tag;
		ETestShape Shape = ETestShape::Round;
		TArray<int32> Steps;
		FVector Where = FVector::ZeroVector;
		FRotator Turn = FRotator::ZeroRotator;
		FTestPoint Point;
		// Copied as a plain pointer, so a new object refers to the same object as the default
		// does.
		UObject* Other = nullptr;
		// Must stay out of the table: the copy test sets 6 on the default object and expects 5,
		// the constructor's value, in new ones.
		int32 Untracked = 5;
		// Left out of the table here and added by the copy test at run time, to show the
		// difference the entry makes.
		int32 Late = 1;
	};
	// Each entry ties a name to a member pointer, and only members listed here are copied from the
	// default object. Untracked and Late are missing because the copy test depends on that.
	IMPLEMENT_CLASS(UTestDefaultsThing,
		Class.Property(TEXT("bFlag"), &ThisClass::bFlag);
		Class.Property(TEXT("Small"), &ThisClass::Small);
		Class.Property(TEXT("Mid"), &ThisClass::Mid);
		Class.Property(TEXT("Count"), &ThisClass::Count);
		Class.Property(TEXT("Label"), &ThisClass::Label);
		Class.Property(TEXT("Ratio"), &ThisClass::Ratio);
		Class.Property(TEXT("Precise"), &ThisClass::Precise);
		Class.Property(TEXT("Big"), &ThisClass::Big);
		Class.Property(TEXT("Tag"), &ThisClass::Tag);
		Class.Property(TEXT("Shape"), &ThisClass::Shape);
		Class.Property(TEXT("Steps"), &ThisClass::Steps);
		Class.Property(TEXT("Where"), &ThisClass::Where);
		Class.Property(TEXT("Turn"), &ThisClass::Turn);
		Class.Property(TEXT("Point"), &ThisClass::Point);
		Class.Property(TEXT("Other"), &ThisClass::Other);
	)
}

TEST_F(FClassRegistry, ClassesAreFoundByNameCppNameAndPath)
{
	UClass* Class = UTestSettings::StaticClass();
	// The class name drops the U of the C++ name. The loop below shows that lookup accepts the
	// name with or without it, in another case, or as a full path.
	EXPECT_EQ(Utf8(Class->GetName()), "TestSettings");
	EXPECT_EQ(Utf8(Class->GetPathName()), "/Script/CoreUObjectTests.TestSettings");
	for (const TCHAR* Name : {TEXT("TestSettings"), TEXT("UTestSettings"), TEXT("testsettings"), TEXT("/Script/CoreUObjectTests.TestSettings")})
	{
		EXPECT_EQ(FindFirstObject<UClass>(Name), Class) << Utf8(Name);
	}
	EXPECT_EQ(FindFirstObject<UClass>(TEXT("NoSuchClass")), nullptr);
	// A path must match as a whole; the right short name under another package finds nothing.
	EXPECT_EQ(FindFirstObject<UClass>(TEXT("/Script/Elsewhere.TestSettings")), nullptr);
	EXPECT_EQ(FindObject<UClass>(nullptr, TEXT("DeveloperSettings")), UDeveloperSettings::StaticClass());
	// With a null outer, the short name alone is enough. The struct is found without its F, while
	// the enum keeps its E.
	EXPECT_EQ(FindObject<UScriptStruct>(nullptr, TEXT("TestPoint")), FTestPoint::StaticStruct());
	EXPECT_EQ(FindObject<UEnum>(nullptr, TEXT("ETestShape")), StaticEnum<ETestShape>());
}

TEST_F(FClassRegistry, AnAmbiguousShortNameFindsTheFirstClassWithAWarning)
{
	UClass* Here = ::UTestThing::StaticClass();
	UClass* There = ClassRegistryOther::UTestThing::StaticClass();
	ASSERT_NE(Here, There);
	for (const TCHAR* Name : {TEXT("TestThing"), TEXT("UTestThing")})
	{
		// A new capture for each name, so the count of one warning refers to this lookup alone.
		FLogCapture Log;
		UClass* Found = FindFirstObject<UClass>(Name, EFindFirstObjectOptions::EnsureIfAmbiguous);
		// Either class is accepted, so the test does not depend on which of the two was registered
		// first.
		ASSERT_TRUE(Found == Here || Found == There) << Utf8(Name);
		ASSERT_EQ(Log.Count(ELogVerbosity::Warning), 1) << Utf8(Name);
		const FString Line = Log.GetLines()[0].Message;
		EXPECT_TRUE(Line.Contains(TEXT("/Script/CoreUObjectTests.TestThing")) && Line.Contains(TEXT("/Script/OtherTests.TestThing"))) << Utf8(Line);
		// The warning must name the class actually returned, so that the log tells which of the
		// two was used.
		EXPECT_TRUE(Line.Contains(TEXT("using ") + Found->GetPathName())) << Utf8(Line);
	}
	// Starts a fresh count, so the warnings from the loop above do not spoil the check for none.
	FLogCapture Log;
	EXPECT_EQ(FindFirstObject<UClass>(TEXT("/Script/OtherTests.TestThing")), There);
	EXPECT_EQ(FindFirstObject<UClass>(TEXT("/Script/CoreUObjectTests.TestThing")), Here);
	EXPECT_EQ(FindFirstObject<UClass>(TEXT("TestDerivedThing")), UTestDerivedThing::StaticClass());
	EXPECT_EQ(Log.Count(ELogVerbosity::Warning), 0) << "a path or a name of one class is no ambiguity";
}

TEST_F(FClassRegistry, SuperClassesFlagsAndConfigNamesAreInherited)
{
	UClass* More = UTestMoreSettings::StaticClass();
	EXPECT_EQ(More->GetSuperClass(), UTestSettings::StaticClass());
	EXPECT_EQ(UTestSettings::StaticClass()->GetSuperClass(), UDeveloperSettings::StaticClass());
	// UObject is the root, so walks up the tree end at this null.
	EXPECT_EQ(UObject::StaticClass()->GetSuperClass(), nullptr);
	EXPECT_TRUE(More->IsChildOf(UObject::StaticClass()));
	// The relation only goes upwards: a super class is no child of its sub-class.
	EXPECT_FALSE(UTestSettings::StaticClass()->IsChildOf(More));
	EXPECT_TRUE(More->HasAnyClassFlags(CLASS_Config));
	EXPECT_FALSE(More->HasAnyClassFlags(CLASS_Abstract));
	EXPECT_TRUE(UTestProjectSettings::StaticClass()->HasAllClassFlags(CLASS_Config | CLASS_DefaultConfig));
	// The sub-class shares the config name under which its super class reads TestUser.ini, while a
	// plain test class answers "Engine".
	EXPECT_EQ(Utf8(More->ClassConfigName.ToString()), "TestUser");
	EXPECT_EQ(Utf8(UTestThing::StaticClass()->ClassConfigName.ToString()), "Engine");

	// A sub-class's table holds its super class's properties first.
	const TArray<FProperty*> Properties = More->GetProperties();
	ASSERT_GT(Properties.Num(), 1);
	EXPECT_EQ(Utf8(Properties[0]->GetName()), "bFlag");
	EXPECT_EQ(Utf8(Properties.Last()->GetName()), "Extra");
	// The lower-case name still matches, because FName comparison ignores case. Both lookups give
	// the same pointer: an inherited property is shared and not duplicated for the sub-class.
	EXPECT_EQ(More->FindPropertyByName(FName(TEXT("count"))), UTestSettings::StaticClass()->FindPropertyByName(FName(TEXT("Count"))));
}

TEST_F(FClassRegistry, DerivedClassesAreListedAndCanBeMadeByName)
{
	TArray<UClass*> Derived;
	GetDerivedClasses(UTestSettings::StaticClass(), Derived);
	// The list leaves out the class that was asked about and holds only those below it.
	EXPECT_EQ(Derived, TArray<UClass*>({UTestMoreSettings::StaticClass()}));

	TArray<UClass*> Direct;
	// The last argument false stops at direct children, so UTestDerivedThing, which sits below
	// UTestThing, must be missing.
	GetDerivedClasses(UObject::StaticClass(), Direct, false);
	EXPECT_TRUE(Direct.Contains(UTestThing::StaticClass()));
	EXPECT_FALSE(Direct.Contains(UTestDerivedThing::StaticClass()));

	bool bSeen = false;
	for (TObjectIterator<UClass> It; It; ++It) { bSeen = bSeen || *It == UTestDerivedThing::StaticClass(); }
	EXPECT_TRUE(bSeen);

	// As a program finds a commandlet: a class by name, then an instance of it.
	UClass* Found = FindFirstObject<UClass>(TEXT("TestDerivedThing"));
	ASSERT_NE(Found, nullptr);
	// The class passed in decides what is constructed; the template argument only sets the type of
	// the returned pointer.
	UTestThing* Made = NewObject<UTestThing>(nullptr, Found);
	ASSERT_NE(Made, nullptr);
	EXPECT_EQ(Made->GetClass(), Found);
	// The static_cast is valid only because the object was made from UTestDerivedThing's class.
	EXPECT_EQ(static_cast<UTestDerivedThing*>(Made)->SeenName, Made->GetFName());
}

TEST_F(FClassRegistry, DefaultObjectIsMadeOnceWithItsConfigBeforePostInit)
{
	// Must be written before the first GetDefault, since making the default object is what reads
	// it. The section header is the class's path name.
	WriteText(ProjectPath("Saved/Config/Linux/TestUser.ini"), "[/Script/CoreUObjectTests.TestSettings]\nCount=8\n");
	const UTestSettings* Defaults = GetDefault<UTestSettings>();
	ASSERT_NE(Defaults, nullptr);
	// Both calls give the same object, so a change made through the mutable one is seen by
	// everybody who reads the defaults.
	EXPECT_EQ(GetMutableDefault<UTestSettings>(), Defaults);
	EXPECT_TRUE(Defaults->HasAnyFlags(RF_ClassDefaultObject));
	EXPECT_TRUE(Defaults->IsTemplate());
	// The name is "Default__" followed by the class name, and the object lies in the same package
	// as its class.
	EXPECT_EQ(Utf8(Defaults->GetName()), "Default__TestSettings");
	EXPECT_EQ(Utf8(Defaults->GetPathName()), "/Script/CoreUObjectTests.Default__TestSettings");
	EXPECT_EQ(Defaults->PostInitCalls, 1);
	// 8 is the number from the file, so the config was already applied when the post-init step
	// ran.
	EXPECT_EQ(Defaults->CountAtPostInit, 8);
	// An abstract class has a default object too, but no instances.
	EXPECT_NE(UTestAbstractThing::StaticClass()->GetDefaultObject(), nullptr);
	// A caller can ask this first instead of getting null from NewObject.
	EXPECT_FALSE(UTestAbstractThing::StaticClass()->CanCreateInstances());
}

TEST_F(FClassRegistry, DefaultObjectIsMadeOnceWhenManyThreadsAskAtOnce)
{
	std::atomic<int32> Ready{0};
	std::vector<std::thread> Threads;
	// Sized up front, and each thread writes only its own slot, so the vector needs no lock. It is
	// read after the joins.
	std::vector<const UTestMoreSettings*> Seen(8, nullptr);
	for (int32 Index = 0; Index < 8; ++Index)
	{
		Threads.emplace_back([&, Index]() {
			++Ready;
			// Spins until all eight threads have arrived, so that their first requests for the
			// default object really overlap.
			while (Ready.load() < 8) {}
			Seen[(size_t)Index] = GetDefault<UTestMoreSettings>();
		});
	}
	for (std::thread& Thread : Threads) { Thread.join(); }
	for (const UTestMoreSettings* Object : Seen) { EXPECT_EQ(Object, Seen[0]); }
	EXPECT_EQ(Seen[0]->PostInitCalls, 1);
	TArray<UObject*> Objects;
	// The argument false leaves out sub-classes, and RF_NoFlags excludes nothing, so the default
	// object itself is counted. One result means that no thread left a second one behind.
	GetObjectsOfClass(UTestMoreSettings::StaticClass(), Objects, false, RF_NoFlags);
	EXPECT_EQ(Objects.Num(), 1);
}

TEST_F(FClassRegistry, NewObjectsStartFromTheirClassDefaultObject)
{
	TArray<UObject*> Before;
	// Remembers which objects exist already, so the final check does not rely on there being none.
	GetObjectsOfClass(UTestThing::StaticClass(), Before);
	// Value is in the property table and Untracked is not, so only the first of these two changes
	// may reach new objects.
	GetMutableDefault<UTestThing>()->Value = 42;
	GetMutableDefault<UTestThing>()->Untracked = 9;
	UTestThing* First = NewObject<UTestThing>();
	UTestThing* Second = NewObject<UTestThing>();
	ASSERT_TRUE(First && Second);
	// Only what the table lists is copied; the rest comes from the constructor.
	EXPECT_EQ(First->Value, 42);
	EXPECT_EQ(First->Untracked, 5);
	EXPECT_FALSE(First->IsTemplate());
	EXPECT_NE(First->GetFName(), Second->GetFName());
	// An object made without a name gets one from its class name, an underscore and a suffix that
	// keeps it distinct.
	EXPECT_TRUE(Utf8(First->GetName()).rfind("TestThing_", 0) == 0);

	// First becomes the outer, so it forms the front part of the path: its own name, a dot, then
	// "Child".
	UTestThing* Named = NewObject<UTestThing>(First, FName(TEXT("Child")));
	EXPECT_EQ(Named->GetOuter(), First);
	EXPECT_EQ(Utf8(Named->GetPathName()), Utf8(First->GetName()) + ".Child");
	EXPECT_EQ(FindObject<UTestThing>(First, TEXT("Child")), Named);
	// A name counts only within its outer, so the same search under Second finds nothing.
	EXPECT_EQ(FindObject<UTestThing>(Second, TEXT("Child")), nullptr);

	EXPECT_EQ(NewObject<UTestAbstractThing>(), nullptr);

	// All three are marked, the child as well as its outer. After the collection these pointers
	// must not be used, so the check compares lists of the remaining objects.
	for (UObject* Object : {(UObject*)First, (UObject*)Second, (UObject*)Named}) { Object->MarkAsGarbage(); }
	CollectGarbage();
	TArray<UObject*> Left;
	GetObjectsOfClass(UTestThing::StaticClass(), Left);
	EXPECT_EQ(Left, Before);
}

TEST_F(FClassRegistry, EveryKindOfValueInTheTableIsCopiedFromTheDefaultObject)
{
	using ClassRegistryDefaults::UTestDefaultsThing;
	UTestDefaultsThing* Defaults = GetMutableDefault<UTestDefaultsThing>();
	// Made while the defaults still have their initial values. It serves as the target for Other,
	// and at the end shows that later changes do not reach existing objects.
	UTestDefaultsThing* Before = NewObject<UTestDefaultsThing>();
	ASSERT_NE(Before, nullptr);
	// Each value set from here on differs from the member's initial one, so a member that was not
	// copied cannot pass by chance.
	Defaults->bFlag = true;
	Defaults->Small = -7;
	// Fits uint16 but not int16, whose limit is 32767, so a copy that treats it as signed would
	// show.
	Defaults->Mid = 60000;
	Defaults->Count = 42;
	Defaults->Label = TEXT("from the default");
	Defaults->Ratio = 0.75f;
	// One third has no exact binary form, and the check below asks for equality, so a copy that
	// goes through shortened text would fail.
	Defaults->Precise = 1.0 / 3.0;
	// Needs more than 32 bits, so a copy of only half the value would be noticed.
	Defaults->Big = 0x123456789abcdefull;
	// The number is part of an FName, so both the text and the 3 have to arrive.
	Defaults->Tag = FName(TEXT("Tagged"), 3);
	Defaults->Shape = ETestShape::Spiky;
	Defaults->Steps = {3, 1, 4};
	Defaults->Where = FVector(1.5, -2.5, 3.25);
	Defaults->Turn = FRotator(10, -20, 30);
	Defaults->Point.Label = TEXT("pointed");
	Defaults->Point.X = 9;
	Defaults->Point.Steps = {2, 7};
	Defaults->Other = Before;
	Defaults->Untracked = 6;
	Defaults->Late = 8;

	// The second round catches a copy that works only for the first object made after the change.
	for (int32 Round = 0; Round < 2; ++Round)
	{
		SCOPED_TRACE(Round == 0 ? "the first object of the class made since" : "the next one, made the same way");
		UTestDefaultsThing* Made = NewObject<UTestDefaultsThing>();
		ASSERT_NE(Made, nullptr);
		EXPECT_TRUE(Made->bFlag);
		EXPECT_EQ(Made->Small, -7);
		EXPECT_EQ(Made->Mid, 60000);
		EXPECT_EQ(Made->Count, 42);
		EXPECT_EQ(Utf8(Made->Label), "from the default");
		EXPECT_EQ(Made->Ratio, 0.75f);
		EXPECT_EQ(Made->Precise, 1.0 / 3.0);
		EXPECT_EQ(Made->Big, 0x123456789abcdefull);
		EXPECT_EQ(Made->Tag, FName(TEXT("Tagged"), 3));
		EXPECT_EQ(Made->Shape, ETestShape::Spiky);
		EXPECT_EQ(Made->Steps, TArray<int32>({3, 1, 4}));
		EXPECT_EQ(Made->Where, FVector(1.5, -2.5, 3.25));
		EXPECT_EQ(Made->Turn, FRotator(10, -20, 30));
		// Point is a struct with a string and an array of its own, so its members need a real copy
		// too.
		EXPECT_EQ(Utf8(Made->Point.Label), "pointed");
		EXPECT_EQ(Made->Point.X, 9);
		EXPECT_EQ(Made->Point.Steps, TArray<int32>({2, 7}));
		EXPECT_EQ(Made->Other, Before);
		EXPECT_EQ(Made->Untracked, 5) << "a member outside the table comes from the constructor";
		EXPECT_EQ(Made->Late, 1);
		// Changes only the new object's array. Were the storage shared, the default would grow to
		// four entries and the second round would start from wrong values.
		Made->Steps.Add(5);
		EXPECT_EQ(Defaults->Steps.Num(), 3) << "the copy owns its own array";
	}

	// A property the table gains later is copied into the objects made after it.
	UE::CoreUObject::Private::AddMemberProperty<UTestDefaultsThing>(*UTestDefaultsThing::StaticClass(), TEXT("Late"), &UTestDefaultsThing::Late, CPF_None);
	// The default object has held 8 in Late since before the loop. The new table entry alone makes
	// the difference between the 1 seen there and the 8 here.
	UTestDefaultsThing* After = NewObject<UTestDefaultsThing>();
	ASSERT_NE(After, nullptr);
	EXPECT_EQ(After->Late, 8);
	EXPECT_EQ(After->Count, 42);
	// Before was made when the defaults were untouched, so it keeps the constructor's 1, and 0 for
	// Count.
	EXPECT_EQ(Before->Late, 1) << "objects made before keep their values";
	EXPECT_EQ(Before->Count, 0);
}

TEST_F(FClassRegistry, CastsFollowTheClassTree)
{
	UTestThing* Thing = NewObject<UTestThing>();
	// Held as a plain UObject pointer, so the casts below have to go by the object's real class.
	UObject* Derived = NewObject<UTestDerivedThing>();
	EXPECT_EQ(Cast<UTestThing>(Derived), Derived);
	EXPECT_EQ(Cast<UTestDerivedThing>(Thing), nullptr);
	// ExactCast accepts only the very class named, so an object of a sub-class is refused where
	// Cast accepts it.
	EXPECT_EQ(ExactCast<UTestThing>(Derived), nullptr);
	EXPECT_EQ(Cast<UTestThing>((UObject*)nullptr), nullptr);
	EXPECT_TRUE(Derived->IsA<UTestThing>());
	EXPECT_FALSE(Thing->IsA<UTestDerivedThing>());

	// Being rooted must win over the garbage mark set next: the first collection may take Derived
	// but not Thing.
	Thing->AddToRoot();
	Thing->MarkAsGarbage();
	Derived->MarkAsGarbage();
	CollectGarbage();
	// A rooted object survives the collection.
	EXPECT_TRUE(Thing->IsValidLowLevel());
	// Without this the object would stay alive for the rest of the run; its garbage mark lets the
	// second collection take it.
	Thing->RemoveFromRoot();
	CollectGarbage();
}

TEST_F(FClassRegistry, EnumsKnowTheirNamesValuesAndLabels)
{
	const UEnum* Enum = StaticEnum<ETestShape>();
	// Round, Square and Spiky, with no additional entry for a maximum.
	EXPECT_EQ(Enum->NumEnums(), 3);
	EXPECT_EQ(Utf8(Enum->GetNameStringByValue((int64)ETestShape::Square)), "Square");
	// This form includes the enum's name, unlike the short string above. The lookups below accept
	// both forms and ignore case.
	EXPECT_EQ(Utf8(Enum->GetNameByValue((int64)ETestShape::Square).ToString()), "ETestShape::Square");
	EXPECT_EQ(Enum->GetValueByNameString(TEXT("spiky")), (int64)ETestShape::Spiky);
	EXPECT_EQ(Enum->GetValueByNameString(TEXT("ETestShape::Round")), (int64)ETestShape::Round);
	// An unknown name gives INDEX_NONE, so callers must check for it before casting the result to
	// the enum.
	EXPECT_EQ(Enum->GetValueByNameString(TEXT("Hexagon")), (int64)INDEX_NONE);
	EXPECT_EQ(Utf8(Enum->GetDisplayNameTextByValue((int64)ETestShape::Square).ToString()), "Four corners");
	// Square has a label of its own; an entry without one falls back to its name.
	EXPECT_EQ(Utf8(Enum->GetDisplayNameTextByValue((int64)ETestShape::Round).ToString()), "Round");
	// A value that no entry has gives an empty string.
	EXPECT_TRUE(Utf8(Enum->GetNameStringByValue(99)).empty());
}

TEST_F(FClassRegistry, SoftPathsNameObjectsAndClasses)
{
	const FSoftObjectPath Path(TEXT("/Game/Props/SM_Chair.SM_Chair"));
	EXPECT_TRUE(Path.IsAsset());
	// The path splits at the dot: the package stands before it and the asset after it.
	EXPECT_EQ(Utf8(Path.GetLongPackageName()), "/Game/Props/SM_Chair");
	EXPECT_EQ(Utf8(Path.GetAssetName()), "SM_Chair");
	EXPECT_TRUE(FSoftObjectPath(TEXT("None")).IsNull());
	// Blank text counts as no path, just like the word "None".
	EXPECT_TRUE(FSoftObjectPath(TEXT("  ")).IsNull());
	// Resolving only looks for an object already in memory and loads nothing, so a well-formed
	// path can still give null.
	EXPECT_EQ(Path.ResolveObject(), nullptr);

	const FSoftClassPath ClassPath(UTestMoreSettings::StaticClass());
	EXPECT_EQ(Utf8(ClassPath.ToString()), "/Script/CoreUObjectTests.TestMoreSettings");
	// Completes the round trip from class to path text and back to the same class.
	EXPECT_EQ(ClassPath.ResolveClass(), UTestMoreSettings::StaticClass());

	const TSoftClassPtr<UDeveloperSettings> Fits(UTestMoreSettings::StaticClass());
	const TSoftClassPtr<UDeveloperSettings> DoesNotFit(UTestThing::StaticClass());
	EXPECT_EQ(Fits.Get(), UTestMoreSettings::StaticClass());
	// UTestThing is not a UDeveloperSettings, so Get refuses it although the class exists. The
	// pointer still holds its path and is therefore not null, so the two checks answer different
	// questions.
	EXPECT_EQ(DoesNotFit.Get(), nullptr);
	EXPECT_FALSE(DoesNotFit.IsNull());
}

TEST_F(FClassRegistry, DeveloperSettingsDescribeTheirSection)
{
	const UTestSettings* Settings = GetDefault<UTestSettings>();
	EXPECT_EQ(Utf8(Settings->GetContainerName().ToString()), "Project");
	EXPECT_EQ(Utf8(Settings->GetCategoryName().ToString()), "Game");
	// The section takes the class name without its U, and the section text is the same name split
	// into words.
	EXPECT_EQ(Utf8(Settings->GetSectionName().ToString()), "TestSettings");
	EXPECT_EQ(Utf8(Settings->GetSectionText().ToString()), "Test Settings");
	EXPECT_EQ(Utf8(Settings->GetSectionDescription().ToString()), "Settings of the tests.");
	// The macro makes the compiler check that the member exists, so renaming it breaks the build
	// and not a lookup at run time.
	EXPECT_EQ(Utf8(GET_MEMBER_NAME_CHECKED(UTestSettings, bFlag).ToString()), "bFlag");
}

// Names are split where a new word starts, and underscores become spaces. A leading b goes only if
// the property is a bool and a capital follows: "bMcpEnabled" becomes "Mcp Enabled", while
// "bottle" stays whole even as a bool. A run of capitals holds together up to the one that begins
// the next word, so "HTTPServer" gives "HTTP Server".
TEST(FPropertyNames, AreMadeReadableForViews)
{
	const struct
	{
		const TCHAR* Name;
		bool bIsBool;
		const char* Expected;
	} Cases[] = {
		{TEXT("bMcpEnabled"), true, "Mcp Enabled"},
		{TEXT("McpPort"), false, "Mcp Port"},
		{TEXT("ApiKeyEntry"), false, "Api Key Entry"},
		{TEXT("HTTPServer"), false, "HTTP Server"},
		{TEXT("bottle"), true, "bottle"},
		{TEXT("Snake_case"), false, "Snake case"},
	};
	for (const auto& Case : Cases) { EXPECT_EQ(Utf8(NameToDisplayString(Case.Name, Case.bIsBool)), Case.Expected) << Utf8(Case.Name); }
}
