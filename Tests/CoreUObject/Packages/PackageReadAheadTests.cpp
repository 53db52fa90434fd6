// A package read on a worker has its records read ahead there into typed values; the objects are
// then made and given those values on the game thread. The result, and every log line the records
// give, in order, must be what reading the same file in place gives.
#include "Async/Async.h"
#include "PackageLoadDescription.h"
#include "Support/PackageTestTypes.h"
#include "Testing/PackageTesting.h"
#include "UObject/PackageSummary.h"

namespace
{
	/** A record's entries as a package file holds them, keyed by member. */
	std::string Entry(const std::string& Name, const std::string& Type, const std::string& Value)
	{
		// Name and Type are put in quotes but Value is pasted as it stands, so callers hand over
		// JSON: 12 for a number, "nan" with its own quotes for a string.
		return "\"" + Name + "\": {\"type\": \"" + Type + "\", \"value\": " + Value + "}";
	}
}

using FPackageReadAhead = FPackageTest;

TEST_F(FPackageReadAhead, APackageReadOnAWorkerLoadsAsInPlaceWithTheSameLogLinesInOrder)
{
	// The type names come from the properties themselves. With a type that did not match, the
	// whole Point and Shape entries would be dropped before their contents were tried.
	const FString PointType = UTestRecord::StaticClass()->FindPropertyByName(TEXT("Point"))->GetCPPType();
	const FString ShapeType = UTestRecord::StaticClass()->FindPropertyByName(TEXT("Shape"))->GetCPPType();
	// Entries that are skipped or do not fit, each with its own log line, among entries that read.
	const std::string BadRecord = "{" + Entry("Int32", "int32", "12") + ", " + Entry("NoSuchMember", "int32", "1") + ", \"Str\": 5, "
		+ Entry("Int16", "int64", "3") + ", " + Entry("bFlag", "bool", "1") + ", " + Entry("Int8", "int8", "300") + ", "
		+ Entry("Float", "float", "\"nan\"") + ", " + Entry("Double", "double", "\"sideways\"") + ", " + Entry("Shape", Utf8(ShapeType), "\"NoShape\"") + ", "
		+ Entry("Ints", "TArray<int32>", "[1, \"two\", 3, 4.5]") + ", " + Entry("Name", "FName", "\"Read_7\"") + ", "
		+ Entry("Point", Utf8(PointType), "{" + Entry("X", "int32", "\"x\"") + ", " + Entry("Label", "FString", "\"kept\"") + ", " + Entry("Nope", "bool", "true") + "}") + ", "
		+ Entry("Other", "TObjectPtr<UTestThing>", "\"/Game/ReadAhead/Nowhere.Nowhere\"") + ", " + Entry("Things", "TArray<TObjectPtr<UTestThing>>", "[null, \"/Game/ReadAhead/Bad.Bad:Inner\", 7]")
		+ "}";

	enum class ECase { EveryMember, MissingReference, BadRecord };
	struct FCase
	{
		const char* Name;
		ECase Kind;
		/** A line the load must write, so the comparison is not of two empty logs. */
		const char* Logged;
	};
	const FCase Cases[] = {
		{"every kind of member, with references inside the package and to another", ECase::EveryMember, ""},
		{"a reference to a package that is gone", ECase::MissingReference, "which is missing; it is read as None"},
		{"a record with entries that are skipped, do not fit or refer to nothing", ECase::BadRecord, "Nowhere.Nowhere, which is missing"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FString PackageName = TEXT("/Game/ReadAhead/Level");
		if (Case.Kind == ECase::BadRecord)
		{
			PackageName = TEXT("/Game/ReadAhead/Bad");
			// Written by hand, since the record needs entries that match no member or hold the
			// wrong kind of value. Inner is an object of this package, to which an element of
			// Things refers.
			WriteText(ProjectPath("Content/ReadAhead/Bad.uasset"), R"({"version": 2, "package": "/Game/ReadAhead/Bad", "objects": [
				{"name": "Bad", "class": "/Script/CoreUObjectTests.TestRecord", "outer": "", "flags": ["Public", "Standalone"], "properties": )" + BadRecord + R"(},
				{"name": "Inner", "class": "/Script/CoreUObjectTests.TestThing", "outer": "Bad", "properties": {"Value": {"type": "int32", "value": 41}}}]})");
		}
		else
		{
			UTestThing* Other = NewObject<UTestThing>(CreatePackage(TEXT("/Game/ReadAhead/Other")), FName(TEXT("Other")), RF_Public | RF_Standalone);
			Other->Value = 17;
			UTestRecord* Record = NewRecord(*PackageName);
			FillEveryMember(Record, Other);
			// Objects of the package referring to each other, both ways.
			UTestThing* Second = NewObject<UTestThing>(Record, FName(TEXT("Second")));
			Record->Things.Add(Second);
			ASSERT_TRUE(Save(Other));
			ASSERT_TRUE(Save(Record));
			// Deleted only after the record was saved, so its file still holds the path of a
			// package that is gone.
			if (Case.Kind == ECase::MissingReference) { ASSERT_TRUE(UE::CoreUObject::DeletePackageFile(TEXT("/Game/ReadAhead/Other"))); }
		}

		ExpectWorkerLoadAsInPlace(PackageName, [&Case](UPackage* Package, const FLogCapture& Log) {
			ASSERT_NE(Package, nullptr);
			if (*Case.Logged) { EXPECT_TRUE(Log.Contains(FString(Case.Logged))); }
		});
		// Looked up and not loaded, so the checks see the objects that the comparison left in
		// memory.
		const UTestRecord* Loaded = FindObject<UTestRecord>(FindPackage(nullptr, *PackageName), *FPackageName::GetLongPackageAssetName(PackageName));
		ASSERT_NE(Loaded, nullptr);
		if (Case.Kind == ECase::BadRecord)
		{
			EXPECT_EQ(Loaded->Int32, 12);
			EXPECT_EQ(Loaded->Name, FName(TEXT("Read_7")));
			EXPECT_EQ(Loaded->Ints, TArray<int32>({1, 3})) << "elements that do not read are left out";
			EXPECT_EQ(Loaded->Point.Label, TEXT("kept"));
			// Of [null, path, 7] two elements remain: null is a valid reference and keeps its
			// place, while 7 is no reference and is left out. The path therefore lands at index 1.
			ASSERT_EQ(Loaded->Things.Num(), 2);
			EXPECT_EQ(Loaded->Things[0], nullptr);
			ASSERT_NE(Loaded->Things[1], nullptr);
			EXPECT_EQ(Loaded->Things[1]->Value, 41);
		}
		else
		{
			// FillEveryMember supplies three things and Second was added after them, at index 3.
			ASSERT_EQ(Loaded->Things.Num(), 4);
			EXPECT_EQ(Loaded->Things[3]->GetOuter(), Loaded) << "a reference inside the package is to the object loaded with it";
			EXPECT_EQ(Loaded->Inner->Value, 99);
			EXPECT_EQ(Loaded->Other != nullptr, Case.Kind == ECase::EveryMember);
			if (Loaded->Other) { EXPECT_EQ(Loaded->Other->Value, 17); }
		}
		// The first two cases use the same package name, so nothing of one may stay in memory for
		// the next.
		UE::Testing::UnloadPackages();
	}
}

TEST_F(FPackageReadAhead, WhileAPackageIsReadOnAWorkerNoneOfItsObjectsIsFoundAndWhenDoneItIsWhole)
{
	UTestRecord* Record = NewRecord(TEXT("/Game/ReadAhead/Whole"));
	UTestThing* Inner = NewObject<UTestThing>(Record, FName(TEXT("Part")));
	Inner->Value = 23;
	Record->Inner = Inner;
	Record->Str = TEXT("whole");
	ASSERT_TRUE(Save(Record));
	UE::Testing::UnloadPackages();

	// Both flags start at the value that fails the test, so a task that does not run during the
	// load cannot pass unnoticed.
	bool bRan = false;
	bool bFoundMeanwhile = true;
	// Queued before the load, for the thread that will be waiting in it. It runs when the load
	// lets the game thread's queue go on while the worker reads, and looks for the outer and the
	// inner object at that moment.
	AsyncTask(ENamedThreads::GameThread, [&]() {
		bRan = true;
		bFoundMeanwhile = StaticFindObject(nullptr, nullptr, TEXT("/Game/ReadAhead/Whole.Whole")) != nullptr
			|| StaticFindObject(nullptr, nullptr, TEXT("/Game/ReadAhead/Whole.Whole:Part")) != nullptr;
	});
	// A setting of one byte is what has this package read on a worker. It goes back to 0 straight
	// after the load, before an assertion could leave the test early.
	UE::Testing::SetPackageBackgroundBytes(1);
	const UTestRecord* Loaded = LoadObject<UTestRecord>(nullptr, TEXT("/Game/ReadAhead/Whole.Whole"));
	UE::Testing::SetPackageBackgroundBytes(0);
	EXPECT_TRUE(bRan) << "the loop ran during the read";
	EXPECT_FALSE(bFoundMeanwhile);
	ASSERT_NE(Loaded, nullptr);
	EXPECT_EQ(Loaded->Str, TEXT("whole"));
	ASSERT_NE(Loaded->Inner, nullptr);
	EXPECT_EQ(Loaded->Inner->Value, 23);
	EXPECT_EQ(Loaded->Inner->GetOuter(), Loaded);
}
