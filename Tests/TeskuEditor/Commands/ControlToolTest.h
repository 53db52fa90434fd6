// The fixture of the control tool suites: a project of its own, a fresh headless editor, and a
// registry holding only the control tools with the editor's transaction hook, driven by name.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include "AssetRegistry/IAssetRegistry.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuControlTools.h"
#include "Commands/TeskuRunInTransaction.h"
#include "Components/StaticMeshComponent.h"
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Editor/EditorBoot.h"
#include "Editor/Transaction.h"
#include "Editor/Transactor.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "PackageProjectTest.h"
#include "TeskuTestHelpers.h"
#include "Testing/AssetRegistryTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

class FControlToolTest : public FPackageProjectTest
{
protected:
	void SetUp() override
	{
		FPackageProjectTest::SetUp();
		UE::Testing::ResetAssetRegistry();
		UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
		FTeskuCommandRegistry& Registry = FTeskuCommandRegistry::Get();
		Registry.Reset();
		Registry.SetInterceptor(nullptr);
		Registry.SetUndoHook(&RunInTransaction);
		RegisterActorTools();
		RegisterAssetTools();
		RegisterMaterialTools();
	}

	void TearDown() override
	{
		FTeskuCommandRegistry::Get().Reset();
		FTeskuCommandRegistry::Get().SetUndoHook(nullptr);
		UE::Editor::Shutdown();
		FPackageProjectTest::TearDown();
	}

	static TSharedPtr<FJsonObject> Json(const char* Utf8)
	{
		TSharedPtr<FJsonObject> Object;
		const bool bRead = FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(UTF8_TO_TCHAR(Utf8))), Object);
		EXPECT_TRUE(bRead) << Utf8;
		return Object;
	}

	/** The command run through the registry as a local (or remote) caller runs it. */
	static FTeskuEnvelope Run(const TCHAR* Name, const char* Params = "{}", ETeskuScope Scope = ETeskuScope::Local)
	{
		return FTeskuCommandRegistry::Get().Execute(FName(Name), Json(Params), Scope, 10.0);
	}

	/** The result of a call that must succeed (an empty object, with a failure, when it does not). */
	static TSharedPtr<FJsonObject> Ok(const TCHAR* Name, const char* Params = "{}")
	{
		const FTeskuEnvelope Envelope = Run(Name, Params);
		EXPECT_TRUE(Envelope.Ok()) << Utf8(Name) << " " << Params << " -> " << Utf8(Envelope.ToString(false));
		const TSharedPtr<FJsonObject>* Result = nullptr;
		if (Envelope.Body.IsValid() && Envelope.Body->TryGetObjectField(TEXT("result"), Result)) { return *Result; }
		return MakeShared<FJsonObject>();
	}

	static std::string Code(const FTeskuEnvelope& Envelope)
	{
		const TSharedPtr<FJsonObject>* Error = nullptr;
		if (!Envelope.Body.IsValid() || !Envelope.Body->TryGetObjectField(TEXT("error"), Error)) { return "<ok>"; }
		return Utf8((*Error)->GetStringField(TEXT("code")));
	}

	static std::string Message(const FTeskuEnvelope& Envelope)
	{
		const TSharedPtr<FJsonObject>* Error = nullptr;
		if (!Envelope.Body.IsValid() || !Envelope.Body->TryGetObjectField(TEXT("error"), Error)) { return "<ok>"; }
		return Utf8((*Error)->GetStringField(TEXT("message")));
	}

	static UWorld* World() { return GEditor->GetEditorWorldContext().World(); }
	static UTransactor* Undo() { return GEditor->Trans; }

	static UStaticMesh* Cube() { return LoadObject<UStaticMesh>(nullptr, TEXT("/Engine/BasicShapes/Cube.Cube")); }

	/** A static mesh actor with that label at the location (cm), showing the engine's cube unless told otherwise. */
	static AStaticMeshActor* Place(const TCHAR* Label, const FVector& Location = FVector::ZeroVector, UStaticMesh* Mesh = Cube())
	{
		AStaticMeshActor* Actor = World()->SpawnActor<AStaticMeshActor>(Location, FRotator::ZeroRotator);
		Actor->SetActorLabel(Label);
		Actor->GetStaticMeshComponent()->SetStaticMesh(Mesh);
		return Actor;
	}

	/** The labels of an array of actor objects (or of texts) under the key. */
	static TArray<FString> Labels(const TSharedPtr<FJsonObject>& Result, const TCHAR* Key = TEXT("actors"))
	{
		TArray<FString> Out;
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		if (!Result->TryGetArrayField(Key, Values)) { return Out; }
		for (const TSharedPtr<FJsonValue>& Value : *Values)
		{
			FString Text;
			if (Value->TryGetString(Text)) { Out.Add(Text); }
			else if (Value->Type == EJson::Object) { Out.Add(Value->AsObject()->GetStringField(TEXT("name"))); }
		}
		return Out;
	}

	static FVector VectorOf(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		const TArray<TSharedPtr<FJsonValue>>& Values = Object->GetArrayField(Key);
		return FVector(Values[0]->AsNumber(), Values[1]->AsNumber(), Values[2]->AsNumber());
	}

	/** The file of a package of the project. */
	FString ContentFile(const TCHAR* Relative) const { return Project.Path() + TEXT("/Content/") + Relative; }
};
