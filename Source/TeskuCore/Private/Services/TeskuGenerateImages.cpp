// Images for Create: candidates generated from the prompt, an uploaded picture, the choice among
// candidates, and the files they are kept in.
#include "Services/TeskuGenerateService.h"

#include "Api/TeskuStudioApi.h"
#include "Commands/TeskuAccountState.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Http/TeskuHttpClient.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuFiles.h"
#include "Storage/TeskuStorage.h"
#include "TeskuGenerateJobs.h"

using namespace UE::Tesku::Generate;

namespace
{
	/** One image of a generate run: its node (empty until made), row and run. */
	struct FImageItem
	{
		FString NodeId;
		// Decides the node's height in the graph through NodeY.
		int32 Row = 0;
		// Set once the service has accepted the run; only items that have one are collected.
		FString ExecutionId;
	};

	FTeskuError ServiceError(const FString& Message, const TCHAR* Code)
	{
		return FTeskuError::Service(Message, Code);
	}

	/** A detail key, numbered when the run makes several images. */
	FString NumberedKey(const TCHAR* Key, int32 Count, int32 Number)
	{
		// With a count of 1 "node_id" stays as it is; with a count of 3 the second image gets
		// "node_id_2".
		return Count == 1 ? FString(Key) : FString::Printf(TEXT("%s_%d"), Key, Number);
	}

	/** Waits for one image run and fetches its picture into the project's folder. */
	TValueOrError<FTeskuImageCandidate, FTeskuError> CollectImageCandidate(FTeskuJobContext& Context, const FTeskuStudioApi& Api,
		const FTeskuStorage& Storage, const FTeskuStudioProject& Project, const FImageItem& Item, const FString& Prompt,
		const FTeskuStudioTimings& Timings, const FString& Label)
	{
		TValueOrError<FTeskuExecutionState, FTeskuError> Run = Api.WaitForExecution(Item.ExecutionId, Timings.ImagePollSeconds,
			Timings.ImageTimeoutSeconds, [&Context, &Label](const FString& Status)
			{ Context.Progress(FString::Printf(TEXT("%s (%s)..."), *Label, *ReadableStatus(Status)), -1.0f); });
		if (Run.HasError())
		{
			return MakeError(FTeskuGenerateService::MapProjectError(Context, Run.StealError()));
		}
		// A run that ended without success arrives as a value, not as an error, so it is tested
		// separately.
		if (!Run.GetValue().Succeeded())
		{
			return MakeError(ServiceError(FString::Printf(TEXT("Image generation failed: %s"), *Run.GetValue().Failure()), TEXT("run_failed")));
		}
		const FTeskuGraphRef Graph = Project.Graph();
		TValueOrError<FString, FTeskuError> AssetId = Api.ReadNodeOutput(Graph, Item.NodeId, FTeskuStudioApi::ImageAssetProperty(),
			Timings.OutputAttempts, Timings.OutputRetrySeconds);
		if (AssetId.HasError())
		{
			return MakeError(FTeskuGenerateService::MapProjectError(Context, AssetId.StealError()));
		}

		Context.Progress(TEXT("Downloading image..."), 0.9f);
		TValueOrError<FString, FTeskuError> Url = Api.FetchImageDownloadUrl(AssetId.GetValue());
		if (Url.HasError())
		{
			return MakeError(FTeskuGenerateService::MapProjectError(Context, Url.StealError()));
		}
		// The picture comes from the file storage, which never gets the key.
		TValueOrError<TArray<uint8>, FTeskuError> Bytes =
			Api.HttpClient().DownloadBytes(Url.GetValue(), false, DownloadOptions(Context.CancelFlag(), FTeskuGenerateService::MaxImageDownloadBytes));
		if (Bytes.HasError())
		{
			return MakeError(Bytes.StealError());
		}
		// A request can succeed and still bring no bytes; without this test an empty file would
		// become a candidate.
		if (Bytes.GetValue().IsEmpty())
		{
			return MakeError(FTeskuError::Api(TEXT("Downloaded image is empty."), 0, FString()));
		}
		// Taken from the bytes first, with the link's own extension only as a fallback.
		const FString Extension = FTeskuGenerateService::DownloadedImageExtension(Bytes.GetValue(), Url.GetValue());
		TValueOrError<FString, FTeskuError> Path =
			FTeskuGenerateService::WriteImageFile(Storage, Project.Name, AssetId.GetValue(), Bytes.GetValue(), Extension);
		if (Path.HasError())
		{
			return MakeError(Path.StealError());
		}

		// Filled only after the file is written, so ImagePath names a picture that was saved.
		FTeskuImageCandidate Candidate;
		Candidate.NodeId = Item.NodeId;
		Candidate.Row = Item.Row;
		Candidate.ImageAssetId = AssetId.GetValue();
		Candidate.ImagePath = Path.GetValue();
		Candidate.Prompt = Prompt;
		Candidate.Label = FTeskuGenerateService::LabelFromPrompt(Prompt);
		return MakeValue(MoveTemp(Candidate));
	}

	/** A picture's extension as the file is kept: lower case, ".jpeg" as ".jpg". */
	FString KeptExtension(const FString& Path)
	{
		// The dot is kept in the result: "Photo.JPEG" gives ".jpg", and a name without an
		// extension gives an empty text.
		const FString Extension = FPaths::GetExtension(Path, true).ToLower();
		return Extension == TEXT(".jpeg") ? FString(TEXT(".jpg")) : Extension;
	}
}

// Checks existence, format and size in that order, so the first thing wrong is the one reported.
// UploadImage calls it before the job starts.
TValueOrError<void, FTeskuError> FTeskuGenerateService::ValidateImageFile(const FString& Path)
{
	if (Path.IsEmpty() || !IFileManager::Get().FileExists(*Path))
	{
		return MakeError(ServiceError(FString::Printf(TEXT("No such file: %s"), *Path), TEXT("file_not_found")));
	}
	// The format is judged by the path alone; an empty content type means it is not accepted.
	if (FTeskuStudioApi::ImageContentType(Path).IsEmpty())
	{
		const FString Extension = FPaths::GetExtension(Path, true);
		return MakeError(ServiceError(FString::Printf(TEXT("Unsupported image format: %s. Accepted: .png, .jpg, .jpeg, .webp."),
										  Extension.IsEmpty() ? TEXT("<none>") : *Extension),
			TEXT("unsupported_format")));
	}
	// A file of exactly the maximum size passes.
	if (IFileManager::Get().FileSize(*Path) > FTeskuStudioApi::MaxImageBytes)
	{
		return MakeError(ServiceError(TEXT("Images must be 5 MB or smaller."), TEXT("file_too_large")));
	}
	return MakeValue();
}

// The leading bytes decide, because a download link may carry a wrong extension or none. The link
// is looked at only if no signature matches, and ".png" is the last resort.
FString FTeskuGenerateService::DownloadedImageExtension(const TArray<uint8>& Bytes, const FString& Url)
{
	const auto StartsWith = [&Bytes](int32 Offset, std::initializer_list<uint8> Signature)
	{
		// Keeps the loop below inside the array: four bytes at offset 8 need at least 12.
		if (Bytes.Num() < Offset + (int32)Signature.size())
		{
			return false;
		}
		int32 Index = Offset;
		for (const uint8 Byte : Signature)
		{
			if (Bytes[Index++] != Byte)
			{
				return false;
			}
		}
		return true;
	};
	// Four bytes are compared, but at least eight must be there, the length of a full PNG
	// signature.
	if (Bytes.Num() >= 8 && StartsWith(0, {0x89, 'P', 'N', 'G'}))
	{
		return TEXT(".png");
	}
	if (StartsWith(0, {0xFF, 0xD8, 0xFF}))
	{
		return TEXT(".jpg");
	}
	// RIFF is a container that other formats such as WAV use too, so the mark at offset 8 has to
	// match as well.
	if (Bytes.Num() >= 12 && StartsWith(0, {'R', 'I', 'F', 'F'}) && StartsWith(8, {'W', 'E', 'B', 'P'}))
	{
		return TEXT(".webp");
	}
	// The query is cut off first: "a.jpg?x=1" would otherwise give ".jpg?x=1", which matches
	// nothing below.
	int32 Query = INDEX_NONE;
	const FString Address = Url.FindChar(TEXT('?'), Query) ? Url.Left(Query) : Url;
	const FString Extension = KeptExtension(Address);
	// An extension that is not expected here, such as ".gif", or none at all ends as ".png".
	return Extension == TEXT(".jpg") || Extension == TEXT(".webp") ? Extension : FString(TEXT(".png"));
}

TValueOrError<FString, FTeskuError> FTeskuGenerateService::WriteImageFile(const FTeskuStorage& Storage, const FString& ProjectName,
	const FString& ImageAssetId, const TArray<uint8>& Bytes, const FString& Extension)
{
	// An empty id would put the picture in the project's own folder, beside every other asset.
	if (ImageAssetId.IsEmpty())
	{
		return MakeError(ServiceError(TEXT("The image has no asset id, so it has no folder to go in."), TEXT("storage")));
	}
	const FString Folder = Storage.AssetDir(ProjectName, ImageAssetId);
	// The file name is the same for each asset; the asset's own folder keeps pictures apart.
	// Saving the same asset with the same extension again writes over the earlier file.
	const FString Path = FPaths::Combine(Folder, TEXT("image") + Extension);
	// Evaluated from left to right up to the first failure: the path is checked before the folder
	// is made, and the folder is made before the file is written.
	if (!FTeskuFiles::IsInsideFolder(Path, FPaths::Combine(Storage.DownloadsDir, TEXT("Projects"))) || !IFileManager::Get().MakeDirectory(*Folder, true)
		|| !FFileHelper::SaveArrayToFile(Bytes, *Path))
	{
		return MakeError(ServiceError(FString::Printf(TEXT("Could not write %s."), *Path), TEXT("storage")));
	}
	return MakeValue(Path);
}

FString FTeskuGenerateService::LabelFromPrompt(const FString& Prompt)
{
	// Cut first and trimmed afterwards, so a cut that falls on a space leaves none at the end. A
	// prompt of spaces only gives the default name.
	const FString Label = Prompt.Left(MaxLabelLength).TrimStartAndEnd();
	return Label.IsEmpty() ? FString(DefaultAssetName()) : Label;
}

// The checks run here, before a job exists. The job then starts the image runs one after another
// and only afterwards waits for them in the same order, so the second run does not have to wait
// until the first picture is fetched.
FTeskuGenerateService::FJobResult FTeskuGenerateService::GenerateImage(const FString& Prompt, bool bReplace, int32 Count)
{
	EnsureLoaded();
	// Image runs have a key of their own, which is separate from the one Create3dAsset tests
	// first.
	TValueOrError<void, FTeskuError> Idle = RequireIdle(ImageBusyKey());
	if (Idle.HasError())
	{
		return MakeError(Idle.StealError());
	}
	if (Count < 1 || Count > MaxCandidates)
	{
		return MakeError(ServiceError(FString::Printf(TEXT("count must be from 1 to %d."), MaxCandidates), TEXT("invalid_count")));
	}
	// An existing image is given up only when the caller says so.
	if (!State.ImageAssetId.IsEmpty() && !bReplace)
	{
		return MakeError(ServiceError(FString::Printf(TEXT("%s Pass replace=true to go ahead."), ReplaceMessage()), TEXT("confirm_required")));
	}
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, true);
	if (Session.HasError())
	{
		return MakeError(Session.StealError());
	}
	// An empty argument means the stored prompt. The length limits below apply to the trimmed
	// text.
	const FString Trimmed = (Prompt.IsEmpty() ? State.Prompt : Prompt).TrimStartAndEnd();
	if (Trimmed.Len() < FTeskuStudioApi::PromptMinLength)
	{
		return MakeError(ServiceError(FString::Printf(TEXT("Enter a prompt of at least %d characters."), FTeskuStudioApi::PromptMinLength), TEXT("prompt_short")));
	}
	if (Trimmed.Len() > FTeskuStudioApi::PromptMaxLength)
	{
		return MakeError(ServiceError(FString::Printf(TEXT("Prompts can be at most %d characters."), FTeskuStudioApi::PromptMaxLength), TEXT("prompt_too_long")));
	}
	TValueOrError<FTeskuStudioProject, FTeskuError> Target = RequireTarget();
	if (Target.HasError())
	{
		return MakeError(Target.StealError());
	}
	// Stored only after the checks above have passed, so a refused prompt does not replace the
	// stored one.
	if (!Prompt.IsEmpty())
	{
		State.Prompt = Trimmed;
		Save();
	}

	// One image of the same prompt in the same graph is made again on its own node.
	const bool bAgain = Count == 1 && State.SourceKind == FTeskuStudioApi::NodeImageGeneration() && !State.SourceNodeId.IsEmpty()
		&& State.SourcePrompt.TrimStartAndEnd() == Trimmed && State.StoredGraph() == Target.GetValue().Graph();
	// A repeat keeps its row. New images take consecutive rows: if NextRow() gives 4 and Count is
	// 3, they are rows 4, 5 and 6.
	const int32 FirstRow = bAgain ? State.Row : NextRow();
	TArray<FImageItem> Items;
	for (int32 Index = 0; Index < Count; ++Index)
	{
		// An empty node id tells the job to make a node; only a repeat brings one along.
		Items.Add(FImageItem{bAgain ? State.SourceNodeId : FString(), FirstRow + Index, FString()});
	}

	const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("prompt"), Trimmed);
	Params->SetNumberField(TEXT("count"), Count);
	const FString Start = Count == 1 ? FString(TEXT("Generating image...")) : FString::Printf(TEXT("Generating %d images..."), Count);
	// The job gets copies of what it needs, as it runs on its own thread. The lambda is mutable
	// because it may have to empty the node ids in its copy of Items.
	return StartRun(TEXT("generate_image"), Params, ImageBusyKey(), Start,
		[Settings = Session.StealValue(), Target = Target.StealValue(), Items, Trimmed, Timings = Timings, Count, Snapshot = DefaultSnapshot()](
			FTeskuJobContext& Context) mutable -> FObjectResult
		{
			const FTeskuHttpClient Client(Settings.ApiKey, Settings.ApiEndpoint);
			const FTeskuStudioApi Api(Client, Context.CancelFlag());
			TValueOrError<FTeskuStudioProject, FTeskuError> Resolved = ResolveDefaultProject(Context, Api, Target, Snapshot);
			if (Resolved.HasError())
			{
				return MakeError(Resolved.StealError());
			}
			const FTeskuStudioProject Project = Resolved.StealValue();
			if (Project.ProjectId != Target.ProjectId)
			{
				// Nodes of another project cannot be run in this one.
				for (FImageItem& Item : Items)
				{
					// The loop below makes a new node for an emptied id; the row is kept.
					Item.NodeId.Empty();
				}
			}
			const FTeskuGraphRef Graph = Project.Graph();
			Context.Trace(TEXT("stage"), TEXT("image"));
			Context.Trace(TEXT("project_id"), Project.ProjectId);
			Context.Trace(TEXT("count"), Count);
			// Done before any node is made, so the graph is on record even if the image runs fail.
			// The result is not looked at.
			Context.OnMainVoid([Graph]() -> TValueOrError<void, FTeskuError>
				{
					FTeskuGenerateService::Get().StoreGraphForJobs(Graph);
					return MakeValue();
				});

			TArray<FImageItem> Started;
			FString FirstFailure;
			for (int32 Number = 1; Number <= Count; ++Number)
			{
				// A copy, which goes into Started only once its run has been accepted.
				FImageItem Item = Items[Number - 1];
				TOptional<FTeskuError> Failed;
				if (Item.NodeId.IsEmpty())
				{
					Context.Progress(TEXT("Adding a node in Tesku Studio..."), 0.1f);
					TValueOrError<FString, FTeskuError> Node = Api.CreateNode(Graph, FTeskuStudioApi::NodeImageGeneration(), 0.0, NodeY(Item.Row));
					if (Node.HasError())
					{
						Failed = Node.StealError();
					}
					else
					{
						Item.NodeId = Node.StealValue();
						// Set only on a node made here; a node that is run again skips this step.
						TValueOrError<void, FTeskuError> Mode = Api.SetGenerationMode(Graph, Item.NodeId, FTeskuStudioApi::ModeObject());
						if (Mode.HasError())
						{
							Failed = Mode.StealError();
						}
					}
				}
				if (!Failed.IsSet())
				{
					Context.Trace(NumberedKey(TEXT("node_id"), Count, Number), Item.NodeId);
					Context.Progress(Count == 1 ? FString(TEXT("Generating image...")) : FString::Printf(TEXT("Generating image %d of %d..."), Number, Count), 0.2f);
					TValueOrError<FString, FTeskuError> Run = Api.RunImageGeneration(Graph, Item.NodeId, Trimmed, {}, {});
					if (Run.HasError())
					{
						Failed = Run.StealError();
					}
					else
					{
						Item.ExecutionId = Run.StealValue();
						Context.Trace(NumberedKey(TEXT("execution_id"), Count, Number), Item.ExecutionId);
						Started.Add(Item);
					}
				}
				if (Failed.IsSet())
				{
					FTeskuError Error = MapProjectError(Context, MoveTemp(Failed.GetValue()));
					// If nothing has started yet, or the user cancelled, the job ends with this
					// error. Otherwise the images under way are still collected: if image 3 of 4
					// cannot start, images 1 and 2 go on and image 4 is not tried.
					if (Started.IsEmpty() || Error.Kind == ETeskuErrorKind::Cancelled)
					{
						return MakeError(MoveTemp(Error));
					}
					Context.Warning(FString::Printf(TEXT("Could not start image %d of %d: %s"), Number, Count, *Error.Message));
					// Kept for the final error in case the images that did start fail too.
					FirstFailure = Error.Message;
					break;
				}
			}

			const FTeskuStorage Storage = Settings.Storage();
			const int32 Runs = Started.Num();
			TArray<FTeskuImageCandidate> Candidates;
			for (int32 Number = 1; Number <= Runs; ++Number)
			{
				// Built anew in each round, so the text shows how many pictures are ready while
				// the next one is waited for.
				const FString Label = Runs == 1 ? FString(TEXT("Generating image"))
												: FString::Printf(TEXT("Generating images (%d of %d ready)"), Candidates.Num(), Runs);
				TValueOrError<FTeskuImageCandidate, FTeskuError> Candidate =
					CollectImageCandidate(Context, Api, Storage, Project, Started[Number - 1], Trimmed, Timings, Label);
				if (Candidate.HasError())
				{
					// The failure of a single run, or a cancel, ends the job. With several runs, a
					// failed one is reported and left out, so 3 runs with one failure still give 2
					// candidates.
					if (Runs == 1 || Candidate.GetError().Kind == ETeskuErrorKind::Cancelled)
					{
						return MakeError(Candidate.StealError());
					}
					// Number and Runs count the runs that started, which may be fewer than the
					// images asked for.
					Context.Warning(FString::Printf(TEXT("Image %d of %d failed: %s"), Number, Runs, *Candidate.GetError().Message));
					// The earliest failure is kept, including one from the start loop, and is
					// reported only if no image is made.
					if (FirstFailure.IsEmpty())
					{
						FirstFailure = Candidate.GetError().Message;
					}
					continue;
				}
				Candidates.Add(Candidate.StealValue());
				if (Runs > 1)
				{
					// Spreads the finished images over the stretch from 0.2 to 0.9: 2 of 4 ready
					// gives 2 * 0.7 / 4 + 0.2 = 0.55.
					Context.Progress(FString::Printf(TEXT("Generating images (%d of %d ready)..."), Candidates.Num(), Runs),
						Candidates.Num() * 0.7f / Runs + 0.2f);
				}
			}
			if (Candidates.IsEmpty())
			{
				return MakeError(ServiceError(FirstFailure.IsEmpty() ? FString(TEXT("No image was made.")) : FirstFailure, TEXT("run_failed")));
			}

			// Unlike the graph above, this result counts: if the images could not be stored in the
			// service, the job fails although the files are written.
			TValueOrError<void, FTeskuError> Applied = Context.OnMainVoid([Graph, Trimmed, Candidates]() -> TValueOrError<void, FTeskuError>
				{
					FTeskuGenerateService::Get().ApplyCandidatesForJobs(Graph, FTeskuStudioApi::NodeImageGeneration(), Trimmed, Candidates);
					return MakeValue();
				});
			if (Applied.HasError())
			{
				return MakeError(Applied.StealError());
			}
			const int32 Made = Candidates.Num();
			// The log line first: the last text is the one the finish shows.
			Context.Info(Made == 1 ? FString(TEXT("Image ready.")) : FString::Printf(TEXT("%d images ready."), Made));
			Context.Progress(Made == 1 ? FString(TEXT("Done. Image ready.")) : FString::Printf(TEXT("Done. %d images ready: choose the one to use."), Made), 1.0f);

			// The same candidate that ApplyCandidatesForJobs makes the chosen image, so the single
			// fields of the result describe the image in use.
			const FTeskuImageCandidate& First = Candidates[0];
			const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
			Result->SetStringField(TEXT("image_asset_id"), First.ImageAssetId);
			Result->SetStringField(TEXT("image_path"), First.ImagePath);
			Result->SetStringField(TEXT("label"), First.Label);
			Result->SetStringField(TEXT("node_id"), First.NodeId);
			Result->SetStringField(TEXT("project_id"), Graph.ProjectId);
			// "made" is lower than "requested" when some images could not be started or failed.
			Result->SetNumberField(TEXT("requested"), Count);
			Result->SetNumberField(TEXT("made"), Made);
			TArray<TSharedPtr<FJsonValue>> Listed;
			for (int32 Index = 0; Index < Made; ++Index)
			{
				const TSharedRef<FJsonObject> Entry = Candidates[Index].ToJson();
				// Counted from 0, the index ChooseCandidate accepts.
				Entry->SetNumberField(TEXT("index"), Index);
				Listed.Add(MakeShared<FJsonValueObject>(Entry));
			}
			Result->SetArrayField(TEXT("candidates"), Listed);
			return MakeValue(Result);
		});
}

// Puts a local picture in place of a generated one. The job uploads it, gives it an image node and
// keeps a copy in the project's folder; only when all of that has worked does it become the chosen
// image.
FTeskuGenerateService::FJobResult FTeskuGenerateService::UploadImage(const FString& FilePath, bool bReplace)
{
	EnsureLoaded();
	TValueOrError<void, FTeskuError> Idle = RequireIdle(ImageBusyKey());
	if (Idle.HasError())
	{
		return MakeError(Idle.StealError());
	}
	if (!State.ImageAssetId.IsEmpty() && !bReplace)
	{
		return MakeError(ServiceError(FString::Printf(TEXT("%s Pass replace=true to go ahead."), ReplaceMessage()), TEXT("confirm_required")));
	}
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, true);
	if (Session.HasError())
	{
		return MakeError(Session.StealError());
	}
	// An empty path stays empty, so it is reported as a missing file. Made absolute, it would turn
	// into a path from the base folder.
	const FString Absolute = FilePath.IsEmpty() ? FString() : FPaths::ConvertRelativePathToFull(FilePath);
	TValueOrError<void, FTeskuError> Valid = ValidateImageFile(Absolute);
	if (Valid.HasError())
	{
		return MakeError(Valid.StealError());
	}
	TValueOrError<FTeskuStudioProject, FTeskuError> Target = RequireTarget();
	if (Target.HasError())
	{
		return MakeError(Target.StealError());
	}

	const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("filepath"), Absolute);
	// The row is fixed when the job is started, not when the node is made.
	return StartRun(TEXT("upload_image"), Params, ImageBusyKey(), TEXT("Uploading image..."),
		[Settings = Session.StealValue(), Target = Target.StealValue(), Row = NextRow(), Absolute, Snapshot = DefaultSnapshot()](
			FTeskuJobContext& Context) -> FObjectResult
		{
			const FTeskuHttpClient Client(Settings.ApiKey, Settings.ApiEndpoint);
			const FTeskuStudioApi Api(Client, Context.CancelFlag());
			TValueOrError<FTeskuStudioProject, FTeskuError> Resolved = ResolveDefaultProject(Context, Api, Target, Snapshot);
			if (Resolved.HasError())
			{
				return MakeError(Resolved.StealError());
			}
			const FTeskuStudioProject Project = Resolved.StealValue();
			const FTeskuGraphRef Graph = Project.Graph();
			// Stored before the upload, so the graph is on record even if a later step fails.
			Context.OnMainVoid([Graph]() -> TValueOrError<void, FTeskuError>
				{
					FTeskuGenerateService::Get().StoreGraphForJobs(Graph);
					return MakeValue();
				});

			// The file was checked when the upload was asked for; what is read now is checked again.
			TArray<uint8> Bytes;
			// Asked before loading, so a file that has grown too large is not read into memory.
			if (IFileManager::Get().FileSize(*Absolute) > FTeskuStudioApi::MaxImageBytes)
			{
				return MakeError(ServiceError(TEXT("Images must be 5 MB or smaller."), TEXT("file_too_large")));
			}
			if (!FFileHelper::LoadFileToArray(Bytes, *Absolute))
			{
				return MakeError(ServiceError(FString::Printf(TEXT("Could not read %s."), *Absolute), TEXT("file_not_found")));
			}
			// The file can change between the size check and the read, so the bytes that will be
			// sent are counted as well.
			if (Bytes.Num() > FTeskuStudioApi::MaxImageBytes)
			{
				return MakeError(ServiceError(TEXT("Images must be 5 MB or smaller."), TEXT("file_too_large")));
			}

			Context.Progress(TEXT("Uploading image..."), 0.05f);
			TValueOrError<FString, FTeskuError> AssetId = Api.UploadImage(Bytes, FPaths::GetCleanFilename(Absolute));
			if (AssetId.HasError())
			{
				return MakeError(MapProjectError(Context, AssetId.StealError()));
			}
			Context.Progress(TEXT("Adding a node in Tesku Studio..."), 0.1f);
			TValueOrError<FString, FTeskuError> Node = Api.CreateNode(Graph, FTeskuStudioApi::NodeImage(), 0.0, NodeY(Row));
			if (Node.HasError())
			{
				return MakeError(MapProjectError(Context, Node.StealError()));
			}
			TValueOrError<void, FTeskuError> Set = Api.SetNodeImage(Graph, Node.GetValue(), AssetId.GetValue());
			if (Set.HasError())
			{
				return MakeError(MapProjectError(Context, Set.StealError()));
			}
			// The copy is made from the bytes that were uploaded, not read from the file again.
			// The extension comes from the file's own name, which passed the format check.
			TValueOrError<FString, FTeskuError> Path =
				WriteImageFile(Settings.Storage(), Project.Name, AssetId.GetValue(), Bytes, KeptExtension(Absolute));
			if (Path.HasError())
			{
				return MakeError(Path.StealError());
			}
			FString Label = FPaths::GetBaseFilename(Absolute).Left(MaxLabelLength);
			// A name that yields no base part falls back to the default asset name.
			if (Label.IsEmpty())
			{
				Label = DefaultAssetName();
			}

			// Plain strings for the lambda, which captures by value, and for the result below.
			const FString NodeId = Node.GetValue();
			const FString ImageAssetId = AssetId.GetValue();
			const FString ImagePath = Path.GetValue();
			TValueOrError<void, FTeskuError> Applied = Context.OnMainVoid([=]() -> TValueOrError<void, FTeskuError>
				{
					// An uploaded picture has no prompt, so an empty one is stored. With the image
					// node kind, IsImageFromOtherPrompt does not report it as outdated.
					FTeskuGenerateService::Get().ApplyImageForJobs(Graph, NodeId, FTeskuStudioApi::NodeImage(), Row, FString(), Label, ImageAssetId, ImagePath);
					return MakeValue();
				});
			if (Applied.HasError())
			{
				return MakeError(Applied.StealError());
			}
			Context.Info(TEXT("Image ready."));
			Context.Progress(TEXT("Done. Image ready."), 1.0f);
			const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
			Result->SetStringField(TEXT("image_asset_id"), ImageAssetId);
			Result->SetStringField(TEXT("image_path"), ImagePath);
			Result->SetStringField(TEXT("label"), Label);
			Result->SetStringField(TEXT("node_id"), NodeId);
			Result->SetStringField(TEXT("project_id"), Graph.ProjectId);
			return MakeValue(Result);
		});
}

// Makes another image of the last set the chosen one. The set itself is kept, so the choice can be
// changed again.
FTeskuGenerateService::FObjectResult FTeskuGenerateService::ChooseCandidate(int32 Index, const FString& ImageAssetId)
{
	EnsureLoaded();
	// A running image job replaces the candidates when it ends, so a choice made now could be
	// lost.
	if (IsImageRunning())
	{
		return MakeError(FTeskuError::Busy(TEXT("Images are still being made. Choose one when they are ready.")));
	}
	const int32 Count = State.Candidates.Num();
	if (Count == 0)
	{
		return MakeError(ServiceError(TEXT("There are no candidate images. Generate images first (generate_image with count 2 to 4)."), TEXT("no_candidates")));
	}
	int32 Picked = INDEX_NONE;
	// An index of 0 or more is used alone, even if an asset id is given too. A negative index
	// means the id decides.
	if (Index >= 0)
	{
		// With 3 candidates, index 3 is past the end and is reported as unknown below.
		Picked = Index < Count ? Index : INDEX_NONE;
	}
	else if (ImageAssetId.IsEmpty())
	{
		return MakeError(ServiceError(TEXT("Say which image: index (from generate_state's candidates) or image_asset_id."), TEXT("missing_choice")));
	}
	else
	{
		Picked = State.Candidates.IndexOfByPredicate([&ImageAssetId](const FTeskuImageCandidate& Candidate) { return Candidate.ImageAssetId == ImageAssetId; });
	}
	if (Picked == INDEX_NONE)
	{
		return MakeError(ServiceError(FString::Printf(TEXT("There is no such candidate. There are %d: index 0 to %d."), Count, Count - 1), TEXT("unknown_candidate")));
	}

	const FTeskuImageCandidate Candidate = State.Candidates[Picked];
	// The mesh node fields are left alone. RunCreate compares the stored mesh source with the
	// chosen node, so a mesh made from another candidate is not reused, and choosing the earlier
	// candidate again makes it fit once more.
	State.Row = Candidate.Row;
	State.SourceNodeId = Candidate.NodeId;
	State.SourcePrompt = Candidate.Prompt;
	State.ImageAssetId = Candidate.ImageAssetId;
	State.ImagePath = Candidate.ImagePath;
	State.ImageLabel = Candidate.Label;
	// An image that was moved to another graph has the plain image kind; choosing a candidate sets
	// it back to a generated one.
	State.SourceKind = FTeskuStudioApi::NodeImageGeneration();
	Save();
	Changed();
	const TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
	Reply->SetNumberField(TEXT("index"), Picked);
	Reply->SetStringField(TEXT("image_asset_id"), Candidate.ImageAssetId);
	Reply->SetStringField(TEXT("label"), Candidate.Label);
	// The text counts from one, while the "index" field counts from zero.
	Reply->SetStringField(TEXT("message"), FString::Printf(TEXT("Using image %d of %d."), Picked + 1, Count));
	return MakeValue(Reply);
}

// Forgets the chosen image and the mesh node made from it. The prompt, the graph, the row and the
// candidates stay, so ChooseCandidate can still bring an image back.
FTeskuGenerateService::FObjectResult FTeskuGenerateService::ClearImage()
{
	if (IsImageRunning())
	{
		return MakeError(FTeskuError::Busy(TEXT("Images are still being made.")));
	}
	EnsureLoaded();
	// Read before the fields are emptied. Clearing when there is no image still succeeds, with
	// "cleared" false.
	const bool bHad = !State.ImageAssetId.IsEmpty();
	State.SourceNodeId.Empty();
	State.SourceKind.Empty();
	State.SourcePrompt.Empty();
	State.ImageAssetId.Empty();
	State.ImagePath.Empty();
	State.ImageLabel.Empty();
	State.MeshNodeId.Empty();
	State.MeshSourceNodeId.Empty();
	Save();
	Changed();
	const TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
	Reply->SetBoolField(TEXT("cleared"), bHad);
	Reply->SetStringField(TEXT("message"), TEXT("No image: Create 3D asset makes one from the prompt first."));
	return MakeValue(Reply);
}

// Tells whether the prompt was changed after the chosen image was generated from it. Uploaded and
// moved images do not count, as their kind is not the generated one.
bool FTeskuGenerateService::IsImageFromOtherPrompt()
{
	EnsureLoaded();
	if (State.ImageAssetId.IsEmpty() || State.SourceKind != FTeskuStudioApi::NodeImageGeneration())
	{
		return false;
	}
	const FString Current = State.Prompt.TrimStartAndEnd();
	const FString Source = State.SourcePrompt.TrimStartAndEnd();
	// If either prompt is empty there is nothing to compare, and the answer is false. FString's
	// operators ignore case, so "Red chair" and "red chair" count as the same prompt.
	return !Current.IsEmpty() && !Source.IsEmpty() && Current != Source;
}

int32 FTeskuGenerateService::ImageCost() const
{
	double Price = 0.0;
	const TSharedPtr<FJsonObject> Prices = FTeskuAccountState::Get().Prices();
	// A price that is not listed gives -1, which keeps it apart from a price of 0. A fraction is
	// cut off.
	return Prices->TryGetNumberField(TEXT("image_generation"), Price) ? (int32)Price : -1;
}

void FTeskuGenerateService::ApplyCandidatesForJobs(const FTeskuGraphRef& Graph, const FString& Source, const FString& Prompt,
	const TArray<FTeskuImageCandidate>& Candidates)
{
	// An empty set leaves the current image in place, and it would have no first candidate to read
	// below.
	if (Candidates.IsEmpty())
	{
		return;
	}
	// The first candidate is the chosen image; the whole set is kept to choose from.
	const FTeskuImageCandidate& First = Candidates[0];
	ApplyImageForJobs(Graph, First.NodeId, Source, First.Row, Prompt, First.Label, First.ImageAssetId, First.ImagePath, Candidates);
}

// Replaces the image part of the state as a whole, for generated and uploaded images alike. The
// mesh node is not touched: an image made again on its own node can reuse it, while an image on
// another node fails RunCreate's source test.
void FTeskuGenerateService::ApplyImageForJobs(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& Source, int32 Row, const FString& Prompt,
	const FString& Label, const FString& ImageAssetId, const FString& ImagePath, const TArray<FTeskuImageCandidate>& Candidates)
{
	EnsureLoaded();
	State.ProjectId = Graph.ProjectId;
	State.GraphId = Graph.GraphId;
	State.Row = Row;
	State.SourceNodeId = NodeId;
	State.SourceKind = Source;
	State.SourcePrompt = Prompt;
	State.ImageAssetId = ImageAssetId;
	State.ImagePath = ImagePath;
	State.ImageLabel = Label;
	// Replaces the earlier set, so candidates of different runs are not mixed.
	State.Candidates = Candidates;
	Save();
	Changed();
}

void FTeskuGenerateService::StoreMovedImageForJobs(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& ImageAssetId)
{
	EnsureLoaded();
	// Another image may have been chosen while the run was going on. The moved node then belongs
	// to an image no longer in use, and the state stays as it is.
	if (State.ImageAssetId != ImageAssetId)
	{
		return;
	}
	State.ProjectId = Graph.ProjectId;
	State.GraphId = Graph.GraphId;
	State.SourceNodeId = NodeId;
	// The new node holds a finished picture and is no longer a generation node. GenerateImage
	// therefore does not run it again for the same prompt but makes a new one.
	State.SourceKind = FTeskuStudioApi::NodeImage();
	// The stored mesh node belongs to the graph the image has left. StoreMeshNodeForJobs fills the
	// field again once the mesh run in the new graph has succeeded.
	State.MeshNodeId.Empty();
	Save();
	Changed();
}
