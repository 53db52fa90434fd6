// Validate: the pipeline rules of one submitted batch item, its input images copied into the
// batch's folder, and the normalised spec every later stage reads.
#include "Batch/TeskuEditorBatchOperations.h"

#include "Api/TeskuGen3dSelection.h"
#include "Api/TeskuTextureApi.h"
#include "Batch/TeskuBatchFraming.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMesh.h"
#include "GameFramework/Actor.h"
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/SecureHash.h"
#include "Scene/TeskuScenePieces.h"
#include "String/BytesToHex.h"
#include "TeskuJson.h"
#include "Texture/TeskuAssemblies.h"
#include "Texture/TeskuMeshLookups.h"
#include "Texture/TeskuMeshTarget.h"
#include "Texture/TeskuRetextureChecks.h"

namespace Tesku::Private::BatchItemValidate
{
	using FSpecAnswer = TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure>;

	/** A refusal whose code is its own, or "invalid_batch". */
	FTeskuBatchFailure Refuse(const FString& Reason, const FString& Code = FString())
	{
		// All refusals made through here are of the Permanent kind. Callers choose only the text
		// and the code, and an empty Code becomes "invalid_batch".
		return FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Permanent, Reason, Code.IsEmpty() ? FString(TEXT("invalid_batch")) : Code);
	}

	// Carries a failed check over with its own code, so only an error with an empty code ends up
	// as "invalid_batch".
	FTeskuBatchFailure Refuse(const FTeskuError& Error) { return Refuse(Error.Message, Error.Code); }

	/** The row written back: the given number, else the item's place in the batch's order. */
	double ItemRow(const TSharedPtr<FJsonObject>& Spec, const TSharedPtr<FJsonObject>& Batch, const FString& ItemId)
	{
		// Only a JSON number counts as a given row. A row sent as the string "3" is passed over,
		// and the batch order decides instead.
		const TSharedPtr<FJsonValue> Given = Spec->TryGetField(TEXT("row"));
		if (Given.IsValid() && Given->Type == EJson::Number) { return Given->AsNumber(); }
		const TArray<FString> Order = FTeskuParams::Strings(Batch, TEXT("order"));
		for (int32 Index = 0; Index < Order.Num(); ++Index)
		{
			// The place is zero-based and found without regard to case: with the order ["a", "b"],
			// item "B" gets row 1.
			if (Order[Index].Equals(ItemId, ESearchCase::IgnoreCase)) { return Index; }
		}
		// An id absent from the order yields -1. When nodes are placed, SceneRow raises that to 0,
		// while RetextureY turns it into one canvas step above the origin.
		return -1.0;
	}

	bool CopyInto(const FString& Source, const FString& Destination)
	{
		// Copy takes the destination first, then the source. The true lets it replace a file
		// already there, so validating the same item again does not fail on its earlier copy.
		return IFileManager::Get().Copy(*Destination, *Source, true) == COPY_OK;
	}

	FString Sha1Hex(const TArray<uint8>& Bytes)
	{
		const FSHAHash Digest = FSHA1::HashBuffer(Bytes.GetData(), (uint64)Bytes.Num());
		// A SHA-1 digest is 20 bytes, which gives 40 lowercase hex characters.
		return BytesToHexLower(Digest.Hash, 20);
	}

	FString Text(const TSharedPtr<FJsonObject>& Spec, const TCHAR* Name) { return FTeskuEditorBatchOperations::SpecText(Spec, Name); }
}

FString FTeskuEditorBatchOperations::SpecText(const TSharedPtr<FJsonObject>& Spec, const TCHAR* Name)
{
	FString Value;
	const TSharedPtr<FJsonValue> Field = Spec.IsValid() ? Spec->TryGetField(Name) : nullptr;
	// Stricter than a plain string read: the field must really hold a JSON string. A number, a
	// missing field and a null Spec all give the empty string, so callers cannot tell them apart
	// and treat each as not given.
	return Field.IsValid() && Field->Type == EJson::String && Field->TryGetString(Value) ? Value : FString();
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> FTeskuEditorBatchOperations::Validate(const TSharedPtr<FJsonObject>& Batch,
	const TSharedPtr<FJsonObject>& Item)
{
	using namespace Tesku::Private::BatchItemValidate;
	// Both validators write their normalised values into this copy and return it, so the submitted
	// item's own spec is left as it came.
	const TSharedPtr<FJsonObject> Spec = FTeskuJson::DeepCopy(FTeskuParams::Obj(Item, TEXT("spec")));
	const FString Key = FTeskuParams::Str(Item, TEXT("key"), FString());
	const FString ItemId = FTeskuParams::Str(Item, TEXT("id"), FString());
	// Set before either validator runs, because both pipelines need the row later to place their
	// nodes on the canvas.
	Spec->SetNumberField(TEXT("row"), ItemRow(Spec, Batch, ItemId));

	const FString Folder = BatchFilesFolder(FTeskuParams::Str(Batch, TEXT("id"), FString()));
	// Has to exist before the validators run, since both copy images into it. The true also
	// creates any missing parent folders.
	IFileManager::Get().MakeDirectory(*Folder, true);

	// Whatever is not "scene_asset", a missing pipeline included, is checked as a retexture. Only
	// scene items have a start stage and a stop, so only they are given them.
	FSpecAnswer Answer = FTeskuParams::Str(Item, TEXT("pipeline"), FString()).Equals(TEXT("scene_asset"), ESearchCase::IgnoreCase)
		? ValidateScene(Spec, Key, ItemId, FTeskuParams::Str(Item, TEXT("stage"), FString()), FTeskuParams::Str(Item, TEXT("stop_at"), FString()), Folder)
		: ValidateRetexture(Spec, Key, ItemId, Folder);
	if (Answer.HasError())
	{
		// The batch is refused as a whole and never stored: nothing will read its copies.
		IFileManager::Get().DeleteDirectory(*Folder, false, true);
		FTeskuBatchFailure Failure = Answer.StealError();
		// Only the message gains the item's key. The failure keeps its kind and code, so a caller
		// can still tell "not_found" from "target_taken".
		Failure.Message = FString::Printf(TEXT("Item '%s': %s"), *Key, *Failure.Message);
		return MakeError(MoveTemp(Failure));
	}
	return Answer;
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> FTeskuEditorBatchOperations::ValidateScene(const TSharedPtr<FJsonObject>& Spec,
	const FString& Key, const FString& ItemId, const FString& Stage, const FString& StopAt, const FString& Folder)
{
	using namespace Tesku::Private::BatchItemValidate;
	const FString Label = Text(Spec, TEXT("label"));
	// An item without a label takes its key, and both go through the same cleaning.
	Spec->SetStringField(TEXT("label"), FTeskuScenePieces::CleanSceneLabel(Label.IsEmpty() ? Key : Label));

	// An item that starts at mesh brings its image from earlier work, so its prompt, references
	// and crop are not checked or copied. Only the presence of the two ids is tested; Submit later
	// reads them from the spec in place of an image stage's output.
	if (Stage.Equals(TEXT("mesh"), ESearchCase::IgnoreCase))
	{
		for (const TCHAR* Field : {TEXT("generation_node_id"), TEXT("image_asset_id")})
		{
			if (Text(Spec, Field).IsEmpty()) { return MakeError(Refuse(FString::Printf(TEXT("start_at mesh needs %s (an approved reference)."), Field))); }
		}
	}
	else if (Stage.Equals(TEXT("pbr"), ESearchCase::IgnoreCase))
	{
		// The same idea one stage later: the mesh ids stand in for the output of a mesh stage this
		// item will not run.
		for (const TCHAR* Field : {TEXT("mesh_node_id"), TEXT("mesh_asset_id")})
		{
			if (Text(Spec, Field).IsEmpty()) { return MakeError(Refuse(FString::Printf(TEXT("start_at pbr needs %s (a finished mesh)."), Field))); }
		}
	}
	else
	{
		// Any other stage, an empty one included, counts as a start at the image. This is the only
		// start that needs a prompt and input images.
		TValueOrError<FString, FTeskuError> Prompt = FTeskuScenePieces::CheckScenePrompt(Text(Spec, TEXT("prompt")));
		if (Prompt.HasError()) { return MakeError(Refuse(Prompt.GetError())); }
		Spec->SetStringField(TEXT("prompt"), Prompt.GetValue());

		const FString Mode = Text(Spec, TEXT("image_mode"));
		const bool bScene = Mode.Equals(TEXT("scene"), ESearchCase::IgnoreCase);
		if (!Mode.IsEmpty() && !bScene && !Mode.Equals(TEXT("object"), ESearchCase::IgnoreCase) && !Mode.Equals(TEXT("blank"), ESearchCase::IgnoreCase))
		{
			return MakeError(Refuse(TEXT("image_mode must be one of ['object', 'scene', 'blank'].")));
		}
		// The stop has to be given outright: an empty stop_at would carry on to the mesh stage, so
		// it is refused here as well.
		if (bScene && !StopAt.Equals(TEXT("image"), ESearchCase::IgnoreCase))
		{
			return MakeError(Refuse(TEXT("a scene-mode image cannot feed a mesh; use stop_at 'image', or image_mode 'object'.")));
		}
		Spec->SetStringField(TEXT("image_mode"), Mode.IsEmpty() ? FString(TEXT("object")) : Mode);

		const TArray<FString> References = FTeskuParams::Strings(Spec, TEXT("references"));
		// Tested before the loop, so a list that is too long is refused without copying a single
		// file.
		if (References.Num() > MaxSceneReferences)
		{
			return MakeError(Refuse(FString::Printf(TEXT("references takes at most %d image paths."), MaxSceneReferences)));
		}
		TArray<TSharedPtr<FJsonValue>> Copies;
		for (int32 Index = 0; Index < References.Num(); ++Index)
		{
			TValueOrError<FString, FTeskuError> Source = FTeskuScenePieces::ResolveCropPath(References[Index]);
			if (Source.HasError()) { return MakeError(Refuse(Source.GetError())); }
			// The items of a batch share one folder, so the item id keeps their files apart and
			// the one-based index keeps one item's references apart. For item "a7", a second
			// reference resolved to Wood.PNG becomes a7_ref2.png.
			const FString Copy = FPaths::Combine(Folder,
				FString::Printf(TEXT("%s_ref%d%s"), *ItemId, Index + 1, *FPaths::GetExtension(Source.GetValue(), true).ToLower()));
			if (!CopyInto(Source.GetValue(), Copy)) { return MakeError(Refuse(FString::Printf(TEXT("could not copy %s."), *Source.GetValue()))); }
			const TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("file"), Copy);
			// The name by which a prompt can mention this image, as in @ref1. Submit swaps such a
			// mention for the uploaded asset.
			Entry->SetStringField(TEXT("label"), FString::Printf(TEXT("ref%d"), Index + 1));
			Copies.Add(MakeShared<FJsonValueObject>(Entry));
		}
		Spec->SetArrayField(TEXT("reference_files"), Copies);

		const FString CropPath = Text(Spec, TEXT("crop_path"));
		if (CropPath.IsEmpty())
		{
			// An empty crop_file tells Submit that there is no crop. The hash and the framing
			// record are then not written.
			Spec->SetStringField(TEXT("crop_file"), FString());
		}
		else
		{
			TValueOrError<FString, FTeskuError> Source = FTeskuScenePieces::ResolveCropPath(CropPath);
			if (Source.HasError()) { return MakeError(Refuse(Source.GetError())); }
			const FString Framing = Text(Spec, TEXT("framing"));
			const bool bSquare = Framing.Equals(TEXT("square"), ESearchCase::IgnoreCase);
			if (!Framing.IsEmpty() && !bSquare && !Framing.Equals(TEXT("as_is"), ESearchCase::IgnoreCase))
			{
				return MakeError(Refuse(TEXT("framing must be one of ['as_is', 'square'].")));
			}
			// The square framing writes a PNG whatever the source was, so its extension is fixed.
			// An unframed crop keeps the source's extension in lower case.
			const FString Extension = bSquare ? FString(TEXT(".png")) : FPaths::GetExtension(Source.GetValue(), true).ToLower();
			const FString Copy = FPaths::Combine(Folder, ItemId + TEXT("_crop") + Extension);
			TSharedPtr<FJsonObject> FramingInfo;
			if (bSquare)
			{
				const double Margin = FTeskuParams::Num(Spec, TEXT("margin"), 0.08);
				// A square framed ahead of the submission is the same file the framing would write here.
				const TOptional<FTeskuBatchFraming::FSquare> Staged = FTeskuBatchFraming::Find(Source.GetValue(), Margin);
				// Both the lookup and the copy must succeed. If the staged file can no longer be
				// copied, the crop is framed afresh below instead of the item being refused.
				if (Staged.IsSet() && CopyInto(Staged->File, Copy))
				{
					// Copied so that the spec does not share its record with the staged square.
					FramingInfo = FTeskuJson::DeepCopy(Staged->Record);
				}
				else
				{
					// The checked framing refuses a margin outside 0 to 0.5, whoever gave the batch.
					TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Framed = FTeskuScenePieces::FrameSceneCrop(Source.GetValue(), Copy, Margin);
					if (Framed.HasError()) { return MakeError(Refuse(Framed.GetError())); }
					FramingInfo = Framed.StealValue();
				}
			}
			else
			{
				if (!CopyInto(Source.GetValue(), Copy)) { return MakeError(Refuse(FString::Printf(TEXT("could not copy %s."), *Source.GetValue()))); }
				FramingInfo = MakeShared<FJsonObject>();
				FramingInfo->SetStringField(TEXT("framing"), TEXT("as_is"));
			}
			TArray<uint8> Bytes;
			// Reads back the batch's copy and not the source: the hash must describe the bytes
			// that will be uploaded, and a squared crop differs from its source. It also proves
			// that the copy can be read.
			if (!FFileHelper::LoadFileToArray(Bytes, *Copy)) { return MakeError(Refuse(FString::Printf(TEXT("could not copy %s."), *Source.GetValue()))); }
			Spec->SetStringField(TEXT("crop_file"), Copy);
			Spec->SetStringField(TEXT("crop_sha1"), Sha1Hex(Bytes));
			Spec->SetObjectField(TEXT("framing_info"), FramingInfo);
		}
	}

	// From here on the rules apply to scene items of every start stage, since each of them may go
	// on to the PBR maps.
	const FString Condition = Text(Spec, TEXT("condition"));
	const bool bGenerated = Condition.Equals(TEXT("generated_image"), ESearchCase::IgnoreCase);
	if (!Condition.IsEmpty() && !bGenerated && !Condition.Equals(TEXT("none"), ESearchCase::IgnoreCase))
	{
		return MakeError(Refuse(TEXT("condition must be 'none' or 'generated_image'; give a chosen image as condition_image_asset_id.")));
	}
	// Trimmed first, so an id made only of spaces counts as none in the tests below.
	const FString ConditionImage = Text(Spec, TEXT("condition_image_asset_id")).TrimStartAndEnd();
	// An item started at mesh passes this test although it has no image stage either: the
	// image_asset_id it had to bring takes that place when Submit looks for the condition.
	if (bGenerated && Stage.Equals(TEXT("pbr"), ESearchCase::IgnoreCase))
	{
		return MakeError(Refuse(TEXT("condition 'generated_image' needs the item's own image stage; start at pbr with condition_image_asset_id instead.")));
	}
	if (bGenerated && !ConditionImage.IsEmpty()) { return MakeError(Refuse(TEXT("give condition or condition_image_asset_id, not both."))); }
	// An empty stop_at passes, because the item then runs through to pbr. Stopping at "image" or
	// "mesh" would leave the condition without a stage to use it.
	if ((bGenerated || !ConditionImage.IsEmpty()) && !StopAt.IsEmpty() && !StopAt.Equals(TEXT("pbr"), ESearchCase::IgnoreCase))
	{
		return MakeError(Refuse(TEXT("a PBR condition needs the item to reach pbr.")));
	}
	Spec->SetStringField(TEXT("condition"), Condition.IsEmpty() ? FString(TEXT("none")) : Condition);
	Spec->SetStringField(TEXT("condition_image_asset_id"), ConditionImage);

	// The mesh options matter only if the mesh stage will run, so an item started at pbr or
	// stopped at image skips them. An image start that stops at mesh, or has no stop, is checked.
	if (!Stage.Equals(TEXT("pbr"), ESearchCase::IgnoreCase) && !StopAt.Equals(TEXT("image"), ESearchCase::IgnoreCase))
	{
		const TSharedPtr<FJsonObject> Mesh = FTeskuParams::Obj(Spec, TEXT("mesh"));
		// Values not given go in as an empty model, 0 polygons and an empty texture; what those
		// mean is left to the check.
		TValueOrError<FTeskuGen3dSelection, FTeskuError> Selection = FTeskuScenePieces::CheckSceneMeshOptions(FTeskuParams::Str(Mesh, TEXT("model"), FString()),
			(int32)FTeskuParams::Num(Mesh, TEXT("polygon_count"), 0.0), FTeskuParams::Str(Mesh, TEXT("texture"), FString()));
		if (Selection.HasError()) { return MakeError(Refuse(Selection.GetError())); }
		// This is the body Submit later sets on the mesh node, fixed now so that the stage need
		// not work out the selection again.
		Spec->SetObjectField(TEXT("mesh_options"), Selection.GetValue().OptionsBody());
		Spec->SetStringField(TEXT("mesh_model_name"), Selection.GetValue().Model.DisplayName);
	}
	return MakeValue(Spec);
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> FTeskuEditorBatchOperations::ValidateRetexture(const TSharedPtr<FJsonObject>& Spec,
	const FString& Key, const FString& ItemId, const FString& Folder)
{
	using namespace Tesku::Private::BatchItemValidate;
	const FString ObjectName = Text(Spec, TEXT("object_name"));
	// An empty name never reaches the resolver. It is turned into an error here so that it ends in
	// the same "not_found" refusal as a name that matches nothing.
	TValueOrError<FTeskuMeshTarget, FTeskuError> Resolved = ObjectName.IsEmpty()
		? TValueOrError<FTeskuMeshTarget, FTeskuError>(MakeError(FTeskuError::Service(FString(), TEXT("not_found"))))
		: TeskuTexture::ResolveMeshTarget(ObjectName, FString(), FString(), false);
	// A target that resolves but has no mesh is refused too. The code below relies on this when it
	// reads Target.Mesh without a test.
	if (Resolved.HasError() || !Resolved.GetValue().Mesh.IsValid())
	{
		return MakeError(Refuse(FString::Printf(TEXT("there is no object named '%s' in this level."), *ObjectName), TEXT("not_found")));
	}
	const FTeskuMeshTarget Target = Resolved.StealValue();
	// May be null, for a target without an actor. The uses below test for that.
	AActor* TargetActor = Target.Actor.Get();
	// Parts of a group are retextured one by one, outside batches.
	if (TargetActor && TeskuAssembly::CollectParts(TargetActor).IsSet())
	{
		return MakeError(Refuse(TEXT("an asset of parts is retextured with retexture (or prepare_assembly first), not in a batch."), TEXT("unsupported")));
	}
	// Missing UVs are allowed to be made automatically unless the spec turns auto_uv off. A
	// non-empty Blocker is the reason the mesh cannot be used, and it becomes the message.
	const FTeskuRetextureMeshCheck Ready = TeskuTexture::CheckRetextureMesh(Target, FTeskuParams::Bool(Spec, TEXT("auto_uv"), true));
	if (!Ready.Blocker.IsEmpty()) { return MakeError(Refuse(Ready.Blocker, TEXT("mesh_not_ready"))); }

	const FString Prompt = Text(Spec, TEXT("prompt")).TrimStartAndEnd();
	// Counted after trimming: "  ab " has two characters and is refused.
	if (Prompt.Len() < 3) { return MakeError(Refuse(FString::Printf(TEXT("enter a prompt of at least %d characters."), 3))); }
	// The default applies only when the field is absent. A field that is present but empty, or not
	// a string, goes on as the empty string. The mode and workflow fields below work the same way.
	const FString Enhance = Spec->HasField(TEXT("enhance")) ? Text(Spec, TEXT("enhance")) : FString(FTeskuTextureApi::RetextureEnhanceDefault());
	const FString Composed = FTeskuTextureApi::ComposeEditPrompt(Prompt, Enhance);
	// The limit is on the composed text, so whatever the enhance setting adds to the prompt counts
	// towards it.
	if (Composed.Len() > MaxRetextureTextLength) { return MakeError(Refuse(TEXT("the prompt is too long."))); }
	// The edit stage sends this field; the prompt as typed stays beside it in the spec.
	Spec->SetStringField(TEXT("text"), Composed);

	const FString Mode = Spec->HasField(TEXT("mode")) ? Text(Spec, TEXT("mode")) : FString(FTeskuTextureApi::RetextureModeEdit());
	if (!FTeskuTextureApi::IsRetextureMode(Mode)) { return MakeError(Refuse(TEXT("mode must be 'edit' or 'blank'."))); }
	Spec->SetStringField(TEXT("mode"), Mode);
	const FString Workflow = Spec->HasField(TEXT("workflow")) ? Text(Spec, TEXT("workflow")) : FString(FTeskuTextureApi::RetextureWorkflowMultiview());
	if (!FTeskuTextureApi::IsRetextureWorkflow(Workflow)) { return MakeError(Refuse(TEXT("workflow must be 'multiview' or 'sequential'."))); }
	Spec->SetStringField(TEXT("workflow"), Workflow);

	const FString ReferencePath = Text(Spec, TEXT("reference_path"));
	if (!ReferencePath.IsEmpty())
	{
		TValueOrError<FString, FTeskuError> Source = FTeskuScenePieces::ResolveCropPath(ReferencePath);
		if (Source.HasError()) { return MakeError(Refuse(Source.GetError())); }
		const FString Copy = FPaths::Combine(Folder, ItemId + TEXT("_reference") + FPaths::GetExtension(Source.GetValue(), true).ToLower());
		// A copy that did not land is reported when the edit stage reads it.
		(void)CopyInto(Source.GetValue(), Copy);
		const FString ReferenceLabel = Text(Spec, TEXT("reference_label"));
		Spec->SetStringField(TEXT("reference_file"), Copy);
		// The cleaned label is what the edit stage looks for in the text, so a reference without a
		// label is mentioned as "reference".
		Spec->SetStringField(TEXT("reference_label"), FTeskuTextureApi::CleanReferenceLabel(ReferenceLabel.IsEmpty() ? FString(TEXT("reference")) : ReferenceLabel));
	}

	const FString Source = Text(Spec, TEXT("source"));
	if (!Source.IsEmpty() && !Source.Equals(TEXT("auto"), ESearchCase::IgnoreCase) && !Source.Equals(TEXT("upload"), ESearchCase::IgnoreCase))
	{
		return MakeError(Refuse(TEXT("source must be 'auto' or 'upload'.")));
	}
	const FString Scope = Text(Spec, TEXT("scope"));
	TArray<FString> FamilyPaths;
	UStaticMeshComponent* TargetComponent = TargetActor ? TeskuTexture::FindMeshComponent(TargetActor) : nullptr;
	// Copies can only be compared through a mesh component, so without one on the target the
	// family list is not read and no family paths are kept.
	if (Scope.Equals(TEXT("family"), ESearchCase::IgnoreCase) && TargetComponent)
	{
		for (const FString& Name : FTeskuParams::Strings(Spec, TEXT("family")))
		{
			AActor* Copy = TeskuTexture::FindActorByName(Name);
			UStaticMeshComponent* Component = Copy ? TeskuTexture::FindMeshComponent(Copy) : nullptr;
			// Being a copy means using the very same static mesh asset; a mesh that merely looks
			// alike does not count. A name that finds no actor ends here too.
			if (!Component || Component->GetStaticMesh() != TargetComponent->GetStaticMesh())
			{
				return MakeError(Refuse(FString::Printf(TEXT("'%s' does not share %s's mesh, so it is not one of its copies."), *Name, *Target.Label())));
			}
			// The target may be named in its own family without harm, and repeats are dropped: for
			// target A, the list A, B, B leaves just B.
			if (Copy != TargetActor) { FamilyPaths.AddUnique(Copy->GetPathName()); }
		}
	}
	TValueOrError<bool, FTeskuError> OnActor = TeskuTexture::ResolveApplyTo(Text(Spec, TEXT("apply_to")), Target);
	// Only the message is passed on, so this refusal carries "invalid_batch" whatever code the
	// error had.
	if (OnActor.HasError()) { return MakeError(Refuse(OnActor.GetError().Message)); }

	// These three go in ahead of the claim, because ClaimNames is handed the spec as it stands at
	// that moment.
	Spec->SetStringField(TEXT("key_object"), Target.Label());
	Spec->SetStringField(TEXT("actor_path"), TargetActor ? TargetActor->GetPathName() : FString());
	Spec->SetStringField(TEXT("asset_path"), Target.Mesh->GetPathName());
	TArray<FString> Held;
	// The claim is the last test on purpose of order: no refusal follows it, so an item turned
	// down by an earlier rule has claimed nothing. A new check belongs above this line.
	if (!Claim(ClaimNames(Spec, FamilyPaths), ItemId, Held))
	{
		// The key object is reported by its name, whichever of its names is taken.
		TArray<FString> Shown;
		// Family members appear by path and everything else as the target's label. If two names of
		// the target and one copy are held, the message lists two entries, not three.
		for (const FString& Name : Held) { Shown.AddUnique(FamilyPaths.Contains(Name) ? Name : Target.Label()); }
		return MakeError(Refuse(FString::Printf(TEXT("%s already belong to another unfinished job."), *FString::Join(Shown, TEXT(", "))), TEXT("target_taken")));
	}

	// From here the remaining choices are written out with their defaults filled in, so later
	// stages find a value even where the item gave none.
	Spec->SetStringField(TEXT("apply_to"), OnActor.GetValue() ? TEXT("actor") : TEXT("asset"));
	Spec->SetStringField(TEXT("scope"), Scope.IsEmpty() ? FString(TEXT("target")) : Scope);
	Spec->SetStringField(TEXT("source"), Source.IsEmpty() ? FString(TEXT("auto")) : Source);
	TArray<TSharedPtr<FJsonValue>> Paths;
	for (const FString& Path : FamilyPaths) { Paths.Add(MakeShared<FJsonValueString>(Path)); }
	Spec->SetArrayField(TEXT("family_paths"), Paths);
	Spec->SetStringField(TEXT("upload_revision"), Target.MaterialFingerprint());
	Spec->SetStringField(TEXT("level"), CurrentLevelName());
	// A look name given by the item is kept, even an empty one. Otherwise it is made from the key,
	// cleaned to suit an object name.
	if (!Spec->HasField(TEXT("look_name"))) { Spec->SetStringField(TEXT("look_name"), TEXT("Batch_") + SafeObjectName(Key)); }
	return MakeValue(Spec);
}
