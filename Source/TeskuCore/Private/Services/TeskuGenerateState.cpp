/*
 * Converts the Create state and its image candidates to and from the JSON object that the generate
 * service keeps on disk. Reading is lenient: an absent field becomes an empty string or 0, and an
 * invalid object gives a default state, so an older or partial file still loads. Writing puts out
 * every field that reading takes in, under the same keys. A key must therefore be changed on both
 * sides, or its value is lost at the next load.
 */
#include "Services/TeskuGenerateState.h"

#include <cmath>
#include "Api/TeskuApiRead.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"

namespace
{
	// The result of the lookup is ignored on purpose: Value stays empty when the key is absent.
	// Object must be valid, which both FromJson methods check first.
	FString Text(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		FString Value;
		Object->TryGetStringField(Key, Value);
		return Value;
	}

	/** A number cut toward zero and held to int32; 0 when absent. */
	int32 Whole(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		double Value = 0.0;
		// Not-finite values are turned away here because neither trunc nor the clamp would make a
		// NaN fit for the cast.
		if (!Object->TryGetNumberField(Key, Value) || !std::isfinite(Value))
		{
			return 0;
		}
		// Clamped while still a double, since casting a value outside int32 is undefined: 12.9
		// gives 12, -3.7 gives -3 and 3000000000 gives 2147483647.
		return (int32)FMath::Clamp(std::trunc(Value), (double)MIN_int32, (double)MAX_int32);
	}
}

// An invalid object gives a default candidate; the caller drops it if its asset id or path is
// empty.
FTeskuImageCandidate FTeskuImageCandidate::FromJson(const TSharedPtr<FJsonObject>& Object)
{
	FTeskuImageCandidate Candidate;
	if (!Object.IsValid())
	{
		return Candidate;
	}
	Candidate.NodeId = Text(Object, TEXT("node_id"));
	Candidate.ImageAssetId = Text(Object, TEXT("image_asset_id"));
	Candidate.ImagePath = Text(Object, TEXT("image_path"));
	Candidate.Label = Text(Object, TEXT("label"));
	Candidate.Prompt = Text(Object, TEXT("prompt"));
	Candidate.Row = Whole(Object, TEXT("row"));
	return Candidate;
}

TSharedRef<FJsonObject> FTeskuImageCandidate::ToJson() const
{
	const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetStringField(TEXT("node_id"), NodeId);
	Object->SetStringField(TEXT("image_asset_id"), ImageAssetId);
	Object->SetStringField(TEXT("image_path"), ImagePath);
	Object->SetStringField(TEXT("label"), Label);
	Object->SetStringField(TEXT("prompt"), Prompt);
	Object->SetNumberField(TEXT("row"), Row);
	return Object;
}

// Reads field by field into a default state. Apart from the candidates, values are taken as they
// stand, without checking that ids belong together.
FTeskuGenerateState FTeskuGenerateState::FromJson(const TSharedPtr<FJsonObject>& Object)
{
	FTeskuGenerateState State;
	if (!Object.IsValid())
	{
		return State;
	}
	State.Prompt = Text(Object, TEXT("prompt"));
	State.ProjectId = Text(Object, TEXT("project_id"));
	State.GraphId = Text(Object, TEXT("graph_id"));
	State.Row = Whole(Object, TEXT("row"));
	State.SourceNodeId = Text(Object, TEXT("source_node_id"));
	State.SourceKind = Text(Object, TEXT("source_kind"));
	State.SourcePrompt = Text(Object, TEXT("source_prompt"));
	State.ImageAssetId = Text(Object, TEXT("image_asset_id"));
	State.ImagePath = Text(Object, TEXT("image_path"));
	State.ImageLabel = Text(Object, TEXT("image_label"));
	for (const TSharedPtr<FJsonObject>& Entry : TeskuApiRead::Objects(Object, TEXT("candidates")))
	{
		// Dropping an entry moves the later ones up, so with the second of three files gone, the
		// third candidate gets index 1. The shorter list reaches the disk at the next save.
		FTeskuImageCandidate Candidate = FTeskuImageCandidate::FromJson(Entry);
		// A candidate whose file is gone could not be shown or chosen again.
		if (!Candidate.ImageAssetId.IsEmpty() && !Candidate.ImagePath.IsEmpty() && IFileManager::Get().FileExists(*Candidate.ImagePath))
		{
			State.Candidates.Add(MoveTemp(Candidate));
		}
	}
	State.MeshNodeId = Text(Object, TEXT("mesh_node_id"));
	State.MeshSourceNodeId = Text(Object, TEXT("mesh_source_node_id"));
	// Unlike the text and number fields, an absent flag keeps the default of the state instead of
	// being cleared.
	Object->TryGetBoolField(TEXT("wait_for_mint"), State.bWaitForMint);
	State.ConditionImage = Text(Object, TEXT("condition_image"));
	State.Model = Text(Object, TEXT("model"));
	// An absent count reads as 0, which Selection would also hand to the catalogue when the caller
	// names no count.
	State.PolygonCount = Whole(Object, TEXT("polygon_count"));
	State.Texture = Text(Object, TEXT("texture"));
	State.SaveToName = Text(Object, TEXT("save_to_name"));
	State.SaveToGraphId = Text(Object, TEXT("save_to_graph_id"));
	return State;
}

// Builds a new object on each call, so callers may add to it without touching the state.
TSharedRef<FJsonObject> FTeskuGenerateState::ToJson() const
{
	const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	// Written for the file only; FromJson does not read it.
	Object->SetNumberField(TEXT("version"), 1);
	Object->SetStringField(TEXT("prompt"), Prompt);
	Object->SetStringField(TEXT("project_id"), ProjectId);
	Object->SetStringField(TEXT("graph_id"), GraphId);
	Object->SetNumberField(TEXT("row"), Row);
	Object->SetStringField(TEXT("source_node_id"), SourceNodeId);
	Object->SetStringField(TEXT("source_kind"), SourceKind);
	Object->SetStringField(TEXT("source_prompt"), SourcePrompt);
	Object->SetStringField(TEXT("image_asset_id"), ImageAssetId);
	Object->SetStringField(TEXT("image_path"), ImagePath);
	Object->SetStringField(TEXT("image_label"), ImageLabel);
	TArray<TSharedPtr<FJsonValue>> Entries;
	// Candidates are written in list order and without looking at their files; that check belongs
	// to loading.
	for (const FTeskuImageCandidate& Candidate : Candidates)
	{
		Entries.Add(MakeShared<FJsonValueObject>(Candidate.ToJson()));
	}
	Object->SetArrayField(TEXT("candidates"), Entries);
	Object->SetStringField(TEXT("mesh_node_id"), MeshNodeId);
	Object->SetStringField(TEXT("mesh_source_node_id"), MeshSourceNodeId);
	Object->SetBoolField(TEXT("wait_for_mint"), bWaitForMint);
	Object->SetStringField(TEXT("condition_image"), ConditionImage);
	Object->SetStringField(TEXT("model"), Model);
	Object->SetNumberField(TEXT("polygon_count"), PolygonCount);
	Object->SetStringField(TEXT("texture"), Texture);
	Object->SetStringField(TEXT("save_to_name"), SaveToName);
	Object->SetStringField(TEXT("save_to_graph_id"), SaveToGraphId);
	return Object;
}
