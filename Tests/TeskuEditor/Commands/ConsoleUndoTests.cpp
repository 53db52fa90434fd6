// The editor's undo history through its console commands, as an agent reaches them with
// execute_console_command: TRANSACTION UNDO and REDO take back and bring back a spawn, a move, a
// delete, a Tesku look change and a model edit, each one step; TRANSACTION RESET forgets them.
#include "Modelling/ModellingTest.h"

#include "Commands/TeskuCoreCommands.h"
#include "Commands/TeskuEditorControl.h"
#include "Materials/MaterialInstanceConstant.h"
#include "TeskuAssetUserData.h"
#include "TeskuEditorCommands.h"
#include "TeskuLooks.h"

namespace
{
	class FConsoleUndoTest : public FModellingTest
	{
	protected:
		void SetUp() override
		{
			FModellingTest::SetUp();
			FTeskuEditorControl::Register();
			FTeskuEditorCommands::RegisterLooks();
		}

		/** The lines the console command logged; it must have been handled. */
		static TArray<FString> Console(const TCHAR* Command)
		{
			const TSharedPtr<FJsonObject> Result = Ok(TEXT("execute_console_command"), ("{\"command\": \"" + Utf8(Command) + "\"}").c_str());
			EXPECT_TRUE(Result->GetBoolField(TEXT("handled"))) << Utf8(Command);
			TArray<FString> Lines;
			const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
			if (Result->TryGetArrayField(TEXT("output"), Values))
			{
				for (const TSharedPtr<FJsonValue>& Value : *Values) { Lines.Add(Value->AsString()); }
			}
			return Lines;
		}

		static bool Said(const TArray<FString>& Lines, const TCHAR* Text)
		{
			return Lines.ContainsByPredicate([Text](const FString& Line) { return Line.EndsWith(Text, ESearchCase::CaseSensitive); });
		}

		/** What the level shows: each actor's label and place, a model's triangles, the chair's material. */
		static std::string Picture()
		{
			TArray<FString> Parts;
			for (TActorIterator<AActor> It(World()); It; ++It)
			{
				if (!IsValid(*It) || It->GetActorLabel().IsEmpty()) { continue; }
				FString Part = FString::Printf(TEXT("%s@%s"), *It->GetActorLabel(), *It->GetActorLocation().ToString());
				if (const ADynamicMeshActor* Model = Cast<ADynamicMeshActor>(*It))
				{
					Part += FString::Printf(TEXT(" tris=%d"), Model->GetDynamicMeshComponent()->GetDynamicMesh()->GetTriangleCount());
				}
				Parts.Add(Part);
			}
			Parts.Sort();
			if (const UStaticMesh* Chair = LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Props/SM_Chair.SM_Chair")))
			{
				const UMaterialInterface* Shown = Chair->GetMaterial(0);
				Parts.Add(TEXT("chair shows ") + (Shown ? Shown->GetName() : FString(TEXT("nothing"))));
			}
			return Utf8(FString::Join(Parts, TEXT("; ")));
		}

		/** A Tesku chair asset with a second look, Steel. */
		static void MakeChair()
		{
			UStaticMesh* Chair = DuplicateObject<UStaticMesh>(Cube(), CreatePackage(TEXT("/Game/Props/SM_Chair")), TEXT("SM_Chair"));
			Chair->SetFlags(RF_Public | RF_Standalone | RF_Transactional);
			UMaterialInterface* Wood = NewObject<UMaterialInstanceConstant>(CreatePackage(TEXT("/Game/Props/MI_Wood")), TEXT("MI_Wood"), RF_Public | RF_Standalone | RF_Transactional);
			UMaterialInterface* Steel = NewObject<UMaterialInstanceConstant>(CreatePackage(TEXT("/Game/Props/MI_Steel")), TEXT("MI_Steel"), RF_Public | RF_Standalone | RF_Transactional);
			Chair->GetStaticMaterials().Reset();
			Chair->GetStaticMaterials().Add(FStaticMaterial(Wood, TEXT("Body"), TEXT("Body")));
			UTeskuAssetUserData* Record = NewObject<UTeskuAssetUserData>(Chair, NAME_None, RF_Public | RF_Transactional);
			Record->AssetId = TEXT("chair-1");
			Record->DisplayName = TEXT("Chair");
			FTeskuLook Look;
			Look.Name = TEXT("Steel");
			Look.MaterialsBySlot = {{TEXT("Body"), TSoftObjectPtr<UMaterialInterface>(Steel)}};
			Record->Looks.Add(Look);
			Chair->AddAssetUserData(Record);
		}
	};
}

TEST_F(FConsoleUndoTest, EachStepIsUndoneAndRedoneThroughTheConsole)
{
	MakeChair();
	Ok(TEXT("model_create"), R"({"type": "box", "name": "Block", "location": [5, 0, 0]})");
	struct FStep
	{
		const TCHAR* Command;
		const char* Params;
		const TCHAR* Title;
	};
	const FStep Steps[] = {
		{TEXT("spawn_static_mesh"), R"({"asset_path": "/Engine/BasicShapes/Cube", "name": "Crate", "location": [1, 2, 0]})", TEXT("Tesku: spawn_static_mesh")},
		{TEXT("set_transform"), R"({"actor": "Crate", "location": [3, 0, 0]})", TEXT("Tesku: set_transform")},
		{TEXT("delete_actors"), R"({"actors": ["Crate"]})", TEXT("Tesku: delete_actors")},
		{TEXT("set_look"), R"({"look": "Steel", "asset_path": "/Game/Props/SM_Chair"})", TEXT("Tesku: set_look")},
		{TEXT("model_edit"), R"({"actor": "Block", "op": "subdivide"})", TEXT("Tesku: model_edit")},
	};
	for (const FStep& Step : Steps)
	{
		SCOPED_TRACE(Utf8(Step.Command));
		const std::string Before = Picture();
		Ok(Step.Command, Step.Params);
		const std::string After = Picture();
		ASSERT_NE(Before, After) << "the command changed nothing to undo";

		const TArray<FString> Undone = Console(TEXT("TRANSACTION UNDO"));
		EXPECT_TRUE(Said(Undone, *FString::Printf(TEXT("Undid \"%s\"."), Step.Title))) << Utf8(FString::Join(Undone, TEXT(" | ")));
		EXPECT_EQ(Picture(), Before);
		const TArray<FString> Redone = Console(TEXT("transaction redo"));
		EXPECT_TRUE(Said(Redone, *FString::Printf(TEXT("Redid \"%s\"."), Step.Title))) << Utf8(FString::Join(Redone, TEXT(" | ")));
		EXPECT_EQ(Picture(), After);
	}

	// Nothing further to redo; a reset forgets the history, so nothing is left to undo either.
	EXPECT_TRUE(Said(Console(TEXT("TRANSACTION REDO")), TEXT("Nothing to redo.")));
	const std::string Kept = Picture();
	EXPECT_TRUE(Said(Console(TEXT("TRANSACTION RESET")), TEXT("The undo history was cleared.")));
	EXPECT_EQ(Undo()->GetQueueLength(), 0);
	EXPECT_TRUE(Said(Console(TEXT("TRANSACTION UNDO")), TEXT("Nothing to undo.")));
	EXPECT_EQ(Picture(), Kept);

	// A word the command does not take is not handled.
	EXPECT_FALSE(Ok(TEXT("execute_console_command"), R"({"command": "TRANSACTION SIDEWAYS"})")->GetBoolField(TEXT("handled")));
}
