// How a run of each kind becomes an entry: what is noted when it starts, and what its parameters
// and result give when it ends.
#include "History/TeskuHistory.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Jobs/TeskuJob.h"
#include "Services/TeskuGenerateService.h"
#include "Services/TeskuLibraryService.h"

namespace Tesku::Private::HistoryRecord
{
	// A null object, a missing key and a value that cannot be read as a string give the same empty
	// string, so callers can read from the result of RecordObject without checking it first.
	FString RecordText(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		FString Text;
		return Object.IsValid() && Object->TryGetStringField(Key, Text) ? Text : FString();
	}

	// Gives null when the parent is null or holds no object under the key. The other readers here
	// accept null, which lets nested reads such as options or target run on incomplete parameters.
	TSharedPtr<FJsonObject> RecordObject(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		const TSharedPtr<FJsonObject>* Found = nullptr;
		return Object.IsValid() && Object->TryGetObjectField(Key, Found) ? *Found : nullptr;
	}

	/** The elements that are non-empty strings, in order. */
	TArray<FString> RecordTexts(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		TArray<FString> Texts;
		const TArray<TSharedPtr<FJsonValue>>* Items = nullptr;
		if (!Object.IsValid() || !Object->TryGetArrayField(Key, Items)) { return Texts; }
		for (const TSharedPtr<FJsonValue>& Item : *Items)
		{
			// The type is tested before AsString so that numbers and booleans are left out rather
			// than turned into text.
			if (Item.IsValid() && Item->Type == EJson::String && !Item->AsString().IsEmpty()) { Texts.Add(Item->AsString()); }
		}
		return Texts;
	}

	// Strict on type: a number written as a string is refused, as are infinities and NaN. On false
	// OutNumber is untouched, so the caller's starting value stands; CreateCredits relies on this
	// when neither polygon field is there.
	bool RecordNumber(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key, double& OutNumber)
	{
		const TSharedPtr<FJsonValue> Value = Object.IsValid() ? Object->TryGetField(Key) : nullptr;
		if (!Value.IsValid() || Value->Type != EJson::Number || !FMath::IsFinite(Value->AsNumber())) { return false; }
		OutNumber = Value->AsNumber();
		return true;
	}

	/** A new object of those keys the parameters hold, with their values. */
	TSharedPtr<FJsonObject> PickFields(const TSharedPtr<FJsonObject>& Params, std::initializer_list<const TCHAR*> Keys)
	{
		const TSharedPtr<FJsonObject> Picked = MakeShared<FJsonObject>();
		for (const TCHAR* Key : Keys)
		{
			const TSharedPtr<FJsonValue> Value = Params.IsValid() ? Params->TryGetField(Key) : nullptr;
			// The value pointer is shared with the parameters, not cloned. Keys the caller did not
			// send stay absent instead of becoming empty fields.
			if (Value.IsValid()) { Picked->SetField(Key, Value); }
		}
		return Picked;
	}

	// An unset result means the price is not known, which differs from zero credits. So -1 gives
	// unset, 0 gives 0, and 3000000000 gives unset because it does not fit an int32.
	TOptional<int32> KnownCredits(int64 Credits)
	{
		return Credits >= 0 && Credits <= MAX_int32 ? TOptional<int32>((int32)Credits) : TOptional<int32>();
	}

	/** The Create run's price for the options it ran with. The job writes the count as
	 *  "polygon_count" and the texture under the model's own field, so those are read too. */
	TOptional<int32> CreateCredits(const TSharedPtr<FJsonObject>& Options)
	{
		double Polygons = 0.0;
		// "polygon_count" wins, and "polygons" is read only when the first is missing or not a
		// finite number. With neither, the count stays 0.
		if (!RecordNumber(Options, TEXT("polygon_count"), Polygons)) { RecordNumber(Options, TEXT("polygons"), Polygons); }
		FString Texture = RecordText(Options, TEXT("texture"));
		for (const TCHAR* Field : {TEXT("texture_resolution"), TEXT("texture_quality")})
		{
			// The first non-empty value wins, in the order texture, texture_resolution,
			// texture_quality.
			if (Texture.IsEmpty()) { Texture = RecordText(Options, Field); }
		}
		FTeskuGenerateService& Generate = FTeskuGenerateService::Get();
		// The range is checked while the number is still a double, because casting one that does
		// not fit an int32 is undefined. For example 5e9 becomes MAX_int32, -3 becomes 0 and
		// 1500.7 becomes 1500.
		const int32 Count = Polygons >= (double)MAX_int32 ? MAX_int32 : (Polygons <= 0.0 ? 0 : (int32)Polygons);
		return KnownCredits(Generate.CreateCost(Generate.Selection(RecordText(Options, TEXT("model")), Count, Texture)));
	}
}

// Notes what can no longer be read once the run has worked: the prompt, the source image and the
// materials the target meshes show now. The note waits in PendingRuns under the job's id until
// RecordFinished takes it out.
void FTeskuHistory::RecordStart(const FTeskuJob& Job)
{
	using namespace Tesku::Private::HistoryRecord;
	if (!IsHistoryKind(Job.Kind)) { return; }
	FTeskuPendingRun Run;
	const TSharedPtr<FJsonObject>& Params = Job.Params;
	const FString& Kind = Job.Kind;
	if (Kind.Equals(TEXT("generate_image"), ESearchCase::IgnoreCase))
	{
		Run.Prompt = RecordText(Params, TEXT("prompt"));
		// A job sent without a prompt takes the one the generate service holds at this moment.
		if (Run.Prompt.IsEmpty()) { Run.Prompt = FTeskuGenerateService::Get().GetState().Prompt; }
	}
	else if (Kind.Equals(TEXT("create_3d_asset"), ESearchCase::IgnoreCase))
	{
		const FTeskuGenerateState& State = FTeskuGenerateService::Get().GetState();
		const FString ImageId = RecordText(Params, TEXT("image_asset_id"));
		// With an image id, the candidate it names supplies the prompt and picture path, so the
		// entry tells of the image that was used and not of the current selection. Candidate
		// points into State.Candidates, so it must not outlive this block or a change to that
		// array.
		const FTeskuImageCandidate* Candidate = ImageId.IsEmpty() ? nullptr
			: State.Candidates.FindByPredicate([&ImageId](const FTeskuImageCandidate& Each) { return Each.ImageAssetId.Equals(ImageId, ESearchCase::IgnoreCase); });
		Run.Prompt = Candidate && !Candidate->Prompt.IsEmpty() ? Candidate->Prompt : State.Prompt;
		Run.ImagePath = Candidate ? Candidate->ImagePath : State.ImagePath;
	}
	else if (Kind.Equals(TEXT("retexture"), ESearchCase::IgnoreCase))
	{
		// The panel may have added a style or an instruction; the prompt is remembered as typed.
		const FString Typed = RetexturePrompt ? RetexturePrompt().TrimStartAndEnd() : FString();
		const FString Sent = RecordText(Params, TEXT("prompt"));
		// With "oak" typed and "oak, brushed steel" sent, "oak" is kept. If the sent text does not
		// begin with the typed text, as when the job came from somewhere other than the panel, the
		// sent text is kept whole.
		Run.Prompt = !Typed.IsEmpty() && Sent.StartsWith(Typed, ESearchCase::IgnoreCase) ? Typed : Sent;
		const TSharedPtr<FJsonObject> Target = RecordObject(Params, TEXT("target"));
		const FString ActorPath = RecordText(Target, TEXT("actor_path"));
		// An actor path takes precedence, and the asset path is used only when no actor is named.
		Run.Snapshots = !ActorPath.IsEmpty() ? CollectMeshComponents({ActorPath}, FString())
			: CollectMeshComponents({}, RecordText(Target, TEXT("asset_path")));
	}
	else
	{
		// The remaining kinds name their targets in an "objects" array; without one the list
		// passed on is empty.
		Run.Snapshots = CollectMeshComponents(RecordTexts(Params, TEXT("objects")), FString());
	}

	const FString PromptKey = HistoryPromptKey(Kind);
	// A 3D run is left out because its prompt was only copied from the image it is made of or from
	// the service's state.
	if (!PromptKey.IsEmpty() && !Kind.Equals(TEXT("create_3d_asset"), ESearchCase::IgnoreCase)) { AddPrompt(PromptKey, Run.Prompt); }
	// The move comes last, since AddPrompt above still reads Run.Prompt.
	PendingRuns.Add(Job.Id, MoveTemp(Run));
}

// Turns an ended job into the newest history entry, joining the note from RecordStart with the
// job's parameters and result. Each kind keeps its result under different keys, so each branch
// fills only the fields its kind has, and the steps after the branches are shared.
void FTeskuHistory::RecordFinished(const FTeskuJob& Job)
{
	using namespace Tesku::Private::HistoryRecord;
	if (!IsHistoryKind(Job.Kind)) { return; }
	FTeskuPendingRun Run;
	// The note is taken out before the status is looked at, so a run that ends without an entry
	// does not leave its note and material references behind. Without a note, Run keeps its
	// defaults: an empty prompt and no snapshots.
	PendingRuns.RemoveAndCopyValue(Job.Id, Run);
	const ETeskuJobStatus JobStatus = Job.GetStatus();
	const bool bSucceeded = JobStatus == ETeskuJobStatus::Succeeded;
	// Only succeeded and failed runs get an entry; any other status, such as a cancelled run,
	// stops here.
	if (!bSucceeded && JobStatus != ETeskuJobStatus::Failed) { return; }

	FTeskuHistoryEntry Entry;
	Entry.Id = Job.Id;
	Entry.Kind = Job.Kind;
	const TOptional<FDateTime> FinishedAt = Job.GetFinishedAt();
	Entry.When = FinishedAt.IsSet() ? FinishedAt.GetValue() : FDateTime::UtcNow();
	Entry.Status = bSucceeded ? TEXT("succeeded") : TEXT("failed");
	if (!bSucceeded) { Entry.Error = Job.GetError().Message; }
	Entry.Prompt = Run.Prompt;
	const TSharedPtr<FJsonObject>& Params = Job.Params;
	const TSharedPtr<FJsonObject> Result = Job.GetResult();
	const FString ProjectId = RecordText(Result, TEXT("project_id"));

	const FString& Kind = Job.Kind;
	if (Kind.Equals(TEXT("generate_image"), ESearchCase::IgnoreCase))
	{
		Entry.Settings = PickFields(Params, {TEXT("count")});
		Entry.AssetId = RecordText(Result, TEXT("image_asset_id"));
		Entry.Name = RecordText(Result, TEXT("label"));
		const int32 Cost = FTeskuGenerateService::Get().ImageCost();
		double Made = 0.0;
		// The price of one image times the number made, so 4 credits and 3 images give 12. The
		// product is formed in 64 bits with the count held to 0..1000, and KnownCredits then drops
		// what does not fit. A negative price is passed as -1, not multiplied, so it stays unknown
		// even when the count is 0.
		if (RecordNumber(Result, TEXT("made"), Made)) { Entry.Credits = KnownCredits(Cost < 0 ? -1 : (int64)Cost * (int64)FMath::Clamp(Made, 0.0, 1000.0)); }
		else if (bSucceeded) { Entry.Credits = KnownCredits(Cost); }
		Entry.Picture = StorePicture(Entry.Id, RecordText(Result, TEXT("image_path")));
	}
	else if (Kind.Equals(TEXT("create_3d_asset"), ESearchCase::IgnoreCase))
	{
		const TSharedPtr<FJsonObject> Options = RecordObject(Params, TEXT("options"));
		// Settings is never left null here, and valid options are the job's own object, shared and
		// not copied.
		Entry.Settings = Options.IsValid() ? Options : MakeShared<FJsonObject>();
		Entry.AssetId = RecordText(Result, TEXT("pbr_asset_id"));
		const TSharedPtr<FJsonObject> Import = RecordObject(Result, TEXT("import"));
		Entry.Name = RecordText(Import, TEXT("display_name"));
		Entry.AssetPath = RecordText(Result, TEXT("asset_path"));
		const TArray<FString> ActorPaths = RecordTexts(Import, TEXT("actor_paths"));
		// An import may place several actors; the entry keeps the first.
		if (ActorPaths.Num() > 0) { Entry.ActorPath = ActorPaths[0]; }
		Entry.Credits = CreateCredits(Options);
		Entry.Picture = StorePicture(Entry.Id, Run.ImagePath);
	}
	else if (Kind.Equals(TEXT("retexture"), ESearchCase::IgnoreCase))
	{
		Entry.Settings = PickFields(Params, {TEXT("mode"), TEXT("workflow"), TEXT("scope"), TEXT("apply_to"), TEXT("result"), TEXT("reference")});
		Entry.AssetId = RecordText(Result, TEXT("pbr_asset_id"));
		Entry.Look = RecordText(Result, TEXT("look"));
		Entry.Name = Entry.Look;
		const TSharedPtr<FJsonObject> Target = RecordObject(Result, TEXT("target"));
		Entry.AssetPath = RecordText(Target, TEXT("asset_path"));
		Entry.ActorPath = RecordText(Target, TEXT("actor_path"));
		// RetextureCost is a callback that may be unset, and the credits then stay unknown.
		if (RetextureCost) { Entry.Credits = KnownCredits(RetextureCost(RecordText(Params, TEXT("workflow")))); }
	}
	else if (Kind.Equals(TEXT("generate_pbr"), ESearchCase::IgnoreCase))
	{
		Entry.Settings = PickFields(Params, {TEXT("objects"), TEXT("condition_image")});
		const TArray<TSharedPtr<FJsonValue>>* Items = nullptr;
		if (Result.IsValid() && Result->TryGetArrayField(TEXT("items"), Items))
		{
			for (const TSharedPtr<FJsonValue>& Item : *Items)
			{
				const TSharedPtr<FJsonObject> Object = Item.IsValid() && Item->Type == EJson::Object ? Item->AsObject() : nullptr;
				// The first item marked DONE names the whole entry. With the statuses FAILED,
				// DONE, DONE the second item is used; with no DONE item, the name and path stay
				// empty.
				if (!RecordText(Object, TEXT("status")).Equals(TEXT("DONE"), ESearchCase::IgnoreCase)) { continue; }
				Entry.Name = RecordText(Object, TEXT("object"));
				Entry.AssetPath = RecordText(Object, TEXT("asset_path"));
				break;
			}
		}
	}
	else
	{
		Entry.Settings = PickFields(Params, {TEXT("objects"), TEXT("tiling_mode"), TEXT("displacement")});
		Entry.AssetId = RecordText(Result, TEXT("source_asset_id"));
		Entry.Name = RecordText(Result, TEXT("material"));
		Entry.MaterialPath = RecordText(Result, TEXT("material_path"));
	}

	// The library thumbnail is a fallback: a picture stored by the branch above, such as a 3D
	// run's source image, is not replaced.
	if (Entry.Picture.IsEmpty() && !Entry.AssetId.IsEmpty())
	{
		Entry.Picture = StorePicture(Entry.Id, FTeskuLibraryService::Get().ThumbnailPath(Entry.AssetId));
	}
	if (bSucceeded)
	{
		// Only successful runs that noted meshes at the start get comparison pictures, since the
		// snapshots hold the materials from before the run.
		if (Run.Snapshots.Num() > 0) { SavePictures(Entry, Run.Snapshots); }
		const bool bMadeAsset = Kind.Equals(TEXT("create_3d_asset"), ESearchCase::IgnoreCase) || Kind.Equals(TEXT("retexture"), ESearchCase::IgnoreCase);
		if (bMadeAsset && !Entry.AssetId.IsEmpty())
		{
			// An unnamed asset is listed under the first 60 characters of its prompt.
			FTeskuLibraryService::Get().RecordRecent(Entry.AssetId, Entry.Name.IsEmpty() ? Entry.Prompt.Left(60) : Entry.Name, ProjectId);
		}
	}

	// The order matters: load first so the new entry joins the stored ones, put it in front, trim,
	// save, and broadcast last so that listeners see the final list.
	Load();
	EntryList.Insert(MoveTemp(Entry), 0);
	if (EntryList.Num() > MaxEntries)
	{
		// New entries go in at index 0, so the ones past the limit are the oldest. Their pictures
		// are deleted while the entries still exist, because SetNum then drops the only record of
		// them here.
		for (int32 Index = MaxEntries; Index < EntryList.Num(); ++Index) { DeletePictures(EntryList[Index]); }
		EntryList.SetNum(MaxEntries);
	}
	Save();
	OnChanged.Broadcast();
}
