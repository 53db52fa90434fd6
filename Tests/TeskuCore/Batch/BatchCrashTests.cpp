// Crash safety of the batches folder: a write stopped at any point of a snapshot or an append,
// or a writer killed at random moments, leaves a folder that reads back every batch at or after
// the last state its store acknowledged, never older and never unreadable.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include "Batch/TeskuBatchStore.h"
#include "BatchTestSupport.h"
#include "CrashInjectionFile.h"
#include "HAL/PlatformFileManager.h"
#include "TempFolder.h"
#include "TestChildProcess.h"

using namespace BatchTest;

namespace
{
	constexpr const char* FolderVariable = "TESKU_CRASH_FOLDER";
	constexpr const char* PointVariable = "TESKU_CRASH_POINT";
	const char* const BatchIds[] = {"00000000000000a1", "00000000000000b2"};
	constexpr int32 ItemsPerBatch = 3;
	/** Small, so that snapshots replace journals often. */
	constexpr int32 CompactEvery = 4;

	/** The last acknowledged value of each item ("<batch>-000<n>"), and of each batch's version. */
	using FAcks = std::map<std::string, double>;

	TSharedPtr<FJsonObject> NewBatch(const char* Id)
	{
		std::string Items;
		std::string Order;
		for (int32 Index = 1; Index <= ItemsPerBatch; ++Index)
		{
			const std::string ItemId = std::string(Id) + "-000" + std::to_string(Index);
			Items += (Index > 1 ? "," : "") + ("\"" + ItemId + "\":{\"id\":\"" + ItemId + "\",\"value\":0,\"version\":1}");
			Order += (Index > 1 ? "," : "") + ("\"" + ItemId + "\"");
		}
		return Json(std::string("{\"id\":\"") + Id + "\",\"state\":\"active\",\"version\":1,\"items\":{" + Items + "},\"order\":[" + Order + "]}");
	}

	TSharedPtr<FJsonObject> ItemOf(const TSharedPtr<FJsonObject>& Batch, int32 Position)
	{
		return Obj(Obj(Batch, TEXT("items")), *FString::Printf(TEXT("%s-000%d"), *Batch->GetStringField(TEXT("id")), Position));
	}

	/** What a store acknowledged, in the form the parent reads: "<key> <value>" per line. */
	void Acknowledge(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, FAcks* Acks)
	{
		std::vector<std::pair<std::string, double>> Lines = {{Str(Batch, TEXT("id")), Num(Batch, TEXT("version"))}};
		if (Item.IsValid()) { Lines.push_back({Str(Item, TEXT("id")), Num(Item, TEXT("value"))}); }
		else
		{
			for (int32 Position = 1; Position <= ItemsPerBatch; ++Position) { Lines.push_back({Str(ItemOf(Batch, Position), TEXT("id")), Num(ItemOf(Batch, Position), TEXT("value"))}); }
		}
		for (const std::pair<std::string, double>& Line : Lines)
		{
			if (Acks) { (*Acks)[Line.first] = std::max((*Acks)[Line.first], Line.second); }
			else { FTestChildProcess::Report(Line.first + " " + std::to_string((long long)Line.second)); }
		}
	}

	/** Loads the folder (or starts the two batches), then writes Steps changes (no end when negative),
	 *  each item change raising its batch's version and stamping it on the item, with a whole save now
	 *  and then; acknowledged writes go to Acks, or to the parent when Acks is null. */
	void Write(FTeskuBatchStore& Store, int32 Steps, uint32 Seed, FAcks* Acks)
	{
		TMap<FString, TSharedPtr<FJsonObject>> Batches;
		for (const TSharedPtr<FJsonObject>& Loaded : Store.LoadAll()) { Batches.Add(Loaded->GetStringField(TEXT("id")), Loaded); }
		for (const char* Id : BatchIds)
		{
			if (Batches.Contains(Id)) { continue; }
			const TSharedPtr<FJsonObject> Batch = NewBatch(Id);
			Batches.Add(Id, Batch);
			if (Store.Save(Batch)) { Acknowledge(Batch, nullptr, Acks); }
		}
		std::mt19937 Random(Seed);
		for (int32 Step = 0; Steps < 0 || Step < Steps; ++Step)
		{
			const TSharedPtr<FJsonObject> Batch = Batches.FindRef(BatchIds[Random() % 2]);
			const double Version = Num(Batch, TEXT("version")) + 1;
			Batch->SetNumberField(TEXT("version"), Version);
			if (Random() % 7 == 0)
			{
				if (Store.Save(Batch)) { Acknowledge(Batch, nullptr, Acks); }
				continue;
			}
			const TSharedPtr<FJsonObject> Item = ItemOf(Batch, 1 + (int32)(Random() % ItemsPerBatch));
			Item->SetNumberField(TEXT("value"), Version);
			Item->SetNumberField(TEXT("version"), Version);
			if (Store.SaveItem(Batch, Item)) { Acknowledge(Batch, Item, Acks); }
		}
	}

	/** Every acknowledged batch and item reads back at or after its acknowledged value. */
	void ExpectNothingSetBack(const FString& Folder, const FAcks& Acks, const std::string& Label)
	{
		FTeskuBatchStore Reader(Folder, CompactEvery);
		std::map<std::string, double> Loaded;
		for (const TSharedPtr<FJsonObject>& Batch : Reader.LoadAll())
		{
			Loaded[Str(Batch, TEXT("id"))] = Num(Batch, TEXT("version"));
			for (int32 Position = 1; Position <= ItemsPerBatch; ++Position) { Loaded[Str(ItemOf(Batch, Position), TEXT("id"))] = Num(ItemOf(Batch, Position), TEXT("value")); }
		}
		for (const std::pair<const std::string, double>& Ack : Acks)
		{
			ASSERT_TRUE(Loaded.count(Ack.first)) << Label << ": " << Ack.first << " is not readable";
			EXPECT_GE(Loaded[Ack.first], Ack.second) << Label << ": " << Ack.first << " was set back";
		}
	}

	/** Takes in one "<key> <value>" report of the child. */
	void AddAck(const std::string& Line, FAcks& Acks)
	{
		std::istringstream In(Line);
		std::string Key;
		double Value = 0;
		if (In >> Key >> Value) { Acks[Key] = std::max(Acks[Key], Value); }
	}

	void ReadAcks(FTestChildProcess& Child, FAcks& Acks)
	{
		while (const std::optional<std::string> Line = Child.ReadLine(20.0)) { AddAck(*Line, Acks); }
	}

	struct FPointCase
	{
		const char* Name;
		ECrashPoint Point;
		int32 Nth;
		int64 PartBytes;
		const TCHAR* PathPart;
	};
	/** The points of a write where a crash may stop it. */
	const FPointCase PointCases[] = {
		{"in the temporary write", ECrashPoint::Write, 3, 20, TEXT(".tmp")},
		{"after the temporary's flush", ECrashPoint::Move, 3, 0, TEXT(".json")},
		{"between the move and the journal's delete", ECrashPoint::Delete, 2, 0, TEXT(".journal")},
		{"in an append", ECrashPoint::Write, 5, 30, TEXT(".journal")},
	};
}

TEST(BatchStoreCrashes, AWriteStoppedAtEachPointKeepsWhatWasAcknowledged)
{
	for (const FPointCase& Case : PointCases)
	{
		FTempFolder Temp;
		const FString Folder = Temp / TEXT("batches");
		FAcks Acks;
		{
			FCrashInjectionFile Injected(FPlatformFileManager::Get().GetPlatformFile());
			FScopedPlatformFile Scope(Injected);
			FTeskuBatchStore Store(Folder, CompactEvery);
			Injected.Arm(Case.Point, Case.Nth, ECrashAction::Fail, Case.PartBytes, Case.PathPart);
			Write(Store, 30, 7, &Acks);
			EXPECT_TRUE(Injected.HasFired()) << Case.Name;
		}
		ExpectNothingSetBack(Folder, Acks, Case.Name);
		// And a store that goes on writing over what is left keeps that rule.
		{
			FTeskuBatchStore Store(Folder, CompactEvery);
			Write(Store, 20, 8, &Acks);
		}
		ExpectNothingSetBack(Folder, Acks, std::string(Case.Name) + ", written on");
	}
}

TEST(BatchStoreCrashes, DISABLED_ChildWritesUntilItIsKilled)
{
	if (!FTestChildProcess::IsChild(FolderVariable)) { return; }
	FCrashInjectionFile Injected(FPlatformFileManager::Get().GetPlatformFile());
	FScopedPlatformFile Scope(Injected);
	if (const char* Point = std::getenv(PointVariable); Point && *Point)
	{
		const FPointCase& Case = PointCases[std::atoi(Point)];
		Injected.Arm(Case.Point, Case.Nth, ECrashAction::Kill, Case.PartBytes, Case.PathPart);
	}
	FTeskuBatchStore Store(FString(std::getenv(FolderVariable)), CompactEvery);
	if (Store.Acquire().HasError()) { FTestChildProcess::Report("refused"); return; }
	FTestChildProcess::Report("ready");
	Write(Store, -1, (uint32)getpid(), nullptr);
}

TEST(BatchStoreCrashes, AProcessKilledAtEachPointKeepsWhatWasAcknowledged)
{
	for (int32 Index = 0; Index < (int32)UE_ARRAY_COUNT(PointCases); ++Index)
	{
		FTempFolder Temp;
		FAcks Acks;
		FTestChildProcess Child;
		ASSERT_TRUE(Child.Start("BatchStoreCrashes.DISABLED_ChildWritesUntilItIsKilled",
			{{FolderVariable, (Temp.Std() / "batches").string()}, {PointVariable, std::to_string(Index)}, {"TESKU_CHILD_HOME", (Temp.Std() / "child").string()}}));
		ASSERT_EQ(Child.ReadLine(20.0).value_or("nothing"), "ready");
		ReadAcks(Child, Acks);
		Child.Wait();
		EXPECT_TRUE(Child.WasKilled()) << PointCases[Index].Name;
		EXPECT_FALSE(Acks.empty());
		ExpectNothingSetBack(Temp / TEXT("batches"), Acks, PointCases[Index].Name);
	}
}

TEST(BatchStoreCrashes, AWriterKilledAtRandomMomentsFiftyTimesNeverLosesAnAcknowledgedWrite)
{
	FTempFolder Temp;
	const FString Folder = Temp / TEXT("batches");
	FAcks Acks;
	std::mt19937 Random(20240611u);
	for (int32 Round = 0; Round < 50; ++Round)
	{
		FTestChildProcess Child;
		ASSERT_TRUE(Child.Start("BatchStoreCrashes.DISABLED_ChildWritesUntilItIsKilled", {{FolderVariable, Folder.ToUtf8()}, {"TESKU_CHILD_HOME", (Temp.Std() / "child").string()}}));
		ASSERT_EQ(Child.ReadLine(20.0).value_or("nothing"), "ready") << "round " << Round << ": the last writer's lock was left behind";
		// Kill it some moments into its writing: after a random number of its acknowledged writes
		// (none at times), then a random moment later. Counted in writes, not in time, so every
		// round gets as far on a loaded machine whose disk flushes slowly as on an idle one.
		const int32 Writes = (int32)(Random() % 16);
		for (int32 Seen = 0; Seen < Writes; ++Seen)
		{
			const std::optional<std::string> Line = Child.ReadLine(20.0);
			if (!Line) { break; }
			AddAck(*Line, Acks);
		}
		const auto Until = std::chrono::steady_clock::now() + std::chrono::microseconds(Random() % 3000);
		while (std::chrono::steady_clock::now() < Until)
		{
			if (const std::optional<std::string> Line = Child.ReadLine(0.001)) { AddAck(*Line, Acks); }
		}
		Child.Kill();
		ReadAcks(Child, Acks);
		Child.Wait();
		ExpectNothingSetBack(Folder, Acks, "round " + std::to_string(Round));
		if (HasFatalFailure()) { return; }
	}
	EXPECT_GT(Acks.size(), (size_t)(2 * (ItemsPerBatch + 1) - 1));
}
