// What a load made, as text to compare two loads by: every object of the package with its class,
// saved flags and stored record, by path, then the log lines of the record reader, in order; and a
// check that a package read on a worker loads as the same package read in place.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include "Dom/JsonObject.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "TeskuTestHelpers.h"
#include "Templates/Function.h"
#include "Testing/LogCapture.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PackageTesting.h"
#include "UObject/Package.h"
#include "UObject/PropertyRecord.h"
#include "UObject/UObjectHash.h"

inline std::string DescribeLoadedPackage(const UPackage* Package, const FLogCapture& Log)
{
	std::vector<std::string> Objects;
	TArray<UObject*> Inside;
	GetObjectsWithPackage(Package, Inside, true);
	for (const UObject* Object : Inside)
	{
		FString Record;
		FJsonSerializer::Serialize(UE::CoreUObject::WriteObjectRecord(Object), TJsonWriterFactory<>::Create(&Record));
		Objects.push_back(Utf8(Object->GetPathName()) + " " + Utf8(Object->GetClass()->GetName()) + " flags "
			+ std::to_string(Object->GetFlags() & (RF_Public | RF_Standalone | RF_Transactional | RF_WasLoaded)) + " " + Utf8(Record));
	}
	std::sort(Objects.begin(), Objects.end());
	std::string Text;
	for (const std::string& Line : Objects) { Text += Line + "\n"; }
	for (const FCapturedLogLine& Line : Log.GetLines())
	{
		if (Line.Category == FName(TEXT("LogLinker"))) { Text += "log " + std::to_string(int(Line.Verbosity)) + " " + Utf8(Line.Message) + "\n"; }
	}
	return Text;
}

/**
 * Loads the package in place, then on a worker (everything unloaded before each), and expects both
 * loads to describe alike; Check looks at each load (null when it failed) with its log lines.
 */
inline void ExpectWorkerLoadAsInPlace(const FString& PackageName, TFunctionRef<void(UPackage* Package, const FLogCapture& Log)> Check)
{
	std::string InPlace;
	for (const bool bOnWorker : {false, true})
	{
		SCOPED_TRACE(bOnWorker ? "on a worker" : "in place");
		UE::Testing::UnloadPackages();
		UE::Testing::SetPackageBackgroundBytes(bOnWorker ? 1 : 0);
		const int32 Before = UE::Testing::GetPackageBackgroundFileCount();
		FLogCapture Log;
		UPackage* Package = LoadPackage(nullptr, *PackageName);
		UE::Testing::SetPackageBackgroundBytes(0);
		EXPECT_EQ(UE::Testing::GetPackageBackgroundFileCount() > Before, bOnWorker);
		Check(Package, Log);
		if (!Package) { return; }
		const std::string Described = DescribeLoadedPackage(Package, Log);
		if (!bOnWorker) { InPlace = Described; }
		else { EXPECT_EQ(Described, InPlace); }
	}
}
