/*
 * Serves a scripted asset library over an FFakeService: the constructor routes the library's paths
 * to handler methods, which read in-memory assets, projects, collections and files and answer in
 * JSON. Tests fill and change that data through the public methods while requests run on the
 * service's connection threads, so both sides take Mutex before touching it. List answers are
 * built as JSON rows and cut into pages by PageOf, whose cursors are plain offsets. A second lock,
 * HoldMutex, guards the holds that let a test stop a named read midway, change the data and then
 * let it go on. The closing namespace holds helpers that work on raw JSON text and on the service
 * alone, without a library.
 */
#include "Library/FakeLibrary.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "FakeJson.h"
#include "Serialization/JsonSerializer.h"

namespace
{
	using FObject = TSharedPtr<FJsonObject>;

	FFakeResponse Answer(int Status, const FObject& Object)
	{
		return FFakeResponse::Json(Status, FakeJsonText(Object));
	}

	// Status 204 with no body set, the answer for a deletion that succeeded.
	FFakeResponse NoContent()
	{
		FFakeResponse Response;
		Response.Status = 204;
		return Response;
	}

	TSharedPtr<FJsonValue> Str(const std::string& Text) { return MakeShared<FJsonValueString>(FString(Text)); }

	TArray<TSharedPtr<FJsonValue>> Strings(const std::vector<std::string>& Texts)
	{
		TArray<TSharedPtr<FJsonValue>> Values;
		for (const std::string& Text : Texts) { Values.Add(Str(Text)); }
		return Values;
	}

	// A body that did not parse gives an empty list, which CollectionAdd and DownloadResolve then
	// turn into a 400 through their own count check.
	std::vector<std::string> StringsOf(const FObject& Body, const TCHAR* Key)
	{
		std::vector<std::string> Out;
		if (!Body.IsValid()) { return Out; }
		for (const TSharedPtr<FJsonValue>& Value : Body->GetArrayField(Key)) { Out.push_back(Value->AsString().ToUtf8()); }
		return Out;
	}

	/** The members of ExtraJson added to the object. */
	void Merge(const FObject& Into, const std::string& ExtraJson)
	{
		// ExtraJson holds bare members without braces, so "a":1 is parsed as {"a":1}. Text that
		// does not parse adds nothing. A member that the object already has is replaced, which
		// lets a test override a standard field.
		if (ExtraJson.empty()) { return; }
		const FObject Extra = FakeJsonObject("{" + ExtraJson + "}");
		if (!Extra.IsValid()) { return; }
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Pair : Extra->Values) { Into->SetField(Pair.Key, Pair.Value); }
	}

	/** The offset a cursor of ours stands for ("o<offset>"); -1 for a cursor we never sent. */
	int OffsetOf(const std::string& Cursor)
	{
		// An empty cursor means the first page. A lone "o" fails the size check below, so the
		// conversion at the end has at least one digit to read.
		if (Cursor.empty()) { return 0; }
		if (Cursor.size() < 2 || Cursor[0] != 'o') { return -1; }
		for (size_t Index = 1; Index < Cursor.size(); ++Index)
		{
			// The cast matters: isdigit is undefined for negative values, which a plain char can
			// hold for bytes above 127.
			if (!std::isdigit((unsigned char)Cursor[Index])) { return -1; }
		}
		return std::stoi(Cursor.substr(1));
	}

	// An empty limit gives the default. Anything else is raised to at least 1, so "0", "-5" and
	// "abc" (which atoi reads as 0) all ask for one row, and a page with rows left always moves
	// on.
	int LimitOf(const FFakeRequest& Request, int Default)
	{
		const std::string Limit = Request.QueryParam("limit");
		return Limit.empty() ? Default : std::max(1, std::atoi(Limit.c_str()));
	}

	/** One page of Rows from the request's cursor on, with our trailer; MaxRows above 0 caps
	 *  the rows whatever the request asks. */
	FFakeResponse PageOf(const FFakeRequest& Request, const TArray<TSharedPtr<FJsonValue>>& Rows, int DefaultLimit, int MaxRows = 0)
	{
		// With 60 rows and a limit of 25, cursor "o25" gives rows 25 to 49 and, as 50 < 60,
		// next_cursor "o50". That one gives rows 50 to 59, has_more false and a null next_cursor.
		// An offset past the end gives an empty last page, not an error.
		const int Offset = OffsetOf(Request.QueryParam("cursor"));
		if (Offset < 0) { return FFakeResponse::Error(400, "INVALID_CURSOR", "Unknown cursor"); }
		// The cap changes the limit itself, so has_more and the next cursor follow it. With
		// MaxRows 10, a request for 50 out of 25 rows gets rows 0 to 9 and "o10", and the rest
		// stays reachable.
		const int Limit = MaxRows > 0 ? std::min(MaxRows, LimitOf(Request, DefaultLimit)) : LimitOf(Request, DefaultLimit);
		TArray<TSharedPtr<FJsonValue>> Data;
		for (int Index = Offset; Index < Rows.Num() && Index < Offset + Limit; ++Index) { Data.Add(Rows[Index]); }
		const bool bMore = Offset + Limit < Rows.Num();
		const FObject Page = MakeShared<FJsonObject>();
		Page->SetArrayField(TEXT("data"), Data);
		const FObject Pagination = MakeShared<FJsonObject>();
		Pagination->SetBoolField(TEXT("has_more"), bMore);
		Pagination->SetField(TEXT("next_cursor"), bMore ? Str("o" + std::to_string(Offset + Limit)) : TSharedPtr<FJsonValue>(MakeShared<FJsonValueNull>()));
		Page->SetObjectField(TEXT("pagination"), Pagination);
		return Answer(200, Page);
	}

	// Folds case one byte at a time, so only single-byte letters are matched regardless of case.
	// An empty Part matches any text that is not empty, because the search then succeeds at the
	// first character.
	bool ContainsIgnoreCase(const std::string& Text, const std::string& Part)
	{
		return std::search(Text.begin(), Text.end(), Part.begin(), Part.end(),
			[](char A, char B) { return std::tolower((unsigned char)A) == std::tolower((unsigned char)B); }) != Text.end();
	}

	// Leaves a field out when the asset has no value for it, so clients meet a missing member here
	// and not an empty string or a zero time.
	void SetPictureAndTime(const FObject& Object, const FFakeLibraryAsset& Asset)
	{
		if (!Asset.ThumbnailUrl.empty()) { Object->SetStringField(TEXT("thumbnail_url"), FString(Asset.ThumbnailUrl)); }
		if (Asset.CreatedAtMs > 0) { Object->SetNumberField(TEXT("created_at"), (double)Asset.CreatedAtMs); }
	}

	// The shape shared by the grouped listing, the detail and the searches. bWithId is false where
	// the id is already the key of the surrounding map. ExtraJson is merged last and so wins over
	// the fields set here.
	FObject AssetObject(const FFakeLibraryAsset& Asset, bool bWithId)
	{
		const FObject Object = MakeShared<FJsonObject>();
		if (bWithId) { Object->SetStringField(TEXT("id"), FString(Asset.Id)); }
		Object->SetStringField(TEXT("name"), FString(Asset.Name));
		if (!Asset.LibraryAssetId.empty()) { Object->SetStringField(TEXT("library_asset_id"), FString(Asset.LibraryAssetId)); }
		SetPictureAndTime(Object, Asset);
		Merge(Object, Asset.ExtraJson);
		return Object;
	}

	// The flat row of the library listing and of a collection's assets. It carries the deleted
	// flag instead of hiding the asset, and does not take in ExtraJson. An asset "a1" without a
	// library id of its own is listed with "lib-a1".
	FObject LibraryRow(const FFakeLibraryAsset& Asset)
	{
		const FObject Row = MakeShared<FJsonObject>();
		Row->SetStringField(TEXT("primary_asset_id"), FString(Asset.Id));
		Row->SetStringField(TEXT("library_asset_id"), FString(Asset.LibraryAssetId.empty() ? "lib-" + Asset.Id : Asset.LibraryAssetId));
		Row->SetStringField(TEXT("name"), FString(Asset.Name));
		if (!Asset.Kind.empty()) { Row->SetStringField(TEXT("kind"), FString(Asset.Kind)); }
		Row->SetBoolField(TEXT("deleted"), Asset.bDeleted);
		Row->SetArrayField(TEXT("project_ids"), Strings(Asset.ProjectIds));
		SetPictureAndTime(Row, Asset);
		return Row;
	}

	/** A search row: the asset as the searches describe it, with its score when it has one. */
	FObject SearchRow(const FFakeLibraryAsset& Asset, std::optional<double> Score)
	{
		// These fields are set after AssetObject has merged ExtraJson, so the primary id, the kind
		// when there is one, and the project ids come from the asset itself even if ExtraJson
		// names them.
		const FObject Described = AssetObject(Asset, true);
		Described->SetStringField(TEXT("primary_asset_id"), FString(Asset.Id));
		if (!Asset.Kind.empty()) { Described->SetStringField(TEXT("kind"), FString(Asset.Kind)); }
		Described->SetArrayField(TEXT("project_ids"), Strings(Asset.ProjectIds));
		const FObject Row = MakeShared<FJsonObject>();
		Row->SetObjectField(TEXT("asset"), Described);
		if (Score) { Row->SetNumberField(TEXT("score"), *Score); }
		return Row;
	}

	// The value of a ":name" path segment with its URL escapes resolved, as ids and file names are
	// stored unescaped. A parameter the pattern lacks gives an empty string.
	std::string Decoded(const FFakeRequest& Request, const char* Param)
	{
		const auto Found = Request.Params.find(Param);
		return Found == Request.Params.end() ? std::string() : FakeText::UrlDecode(Found->second);
	}
}

// Binds the routes to this object. The handlers capture this, so the library has to outlive the
// requests that reach them. A ":id" segment matches exactly one segment, which keeps "/assets"
// apart from "/assets/:id" and a collection apart from its "/assets" list.
FFakeLibrary::FFakeLibrary(FFakeService& InService)
	: Service(InService)
{
	const std::string Api = FFakeService::ApiPath;
	Service.Route("GET", Api + "/assets", [this](const FFakeRequest& Request) { return ProjectListing(Request); });
	Service.Route("GET", Api + "/assets/:id", [this](const FFakeRequest& Request) { return AssetDetail(Request); });
	Service.Route("POST", Api + "/assets/download", [this](const FFakeRequest& Request) { return DownloadResolve(Request); });
	Service.Route("GET", Api + "/mcp/library/assets", [this](const FFakeRequest& Request)
		{
			// Only the listing of one project can be held, under the name "project_assets". A
			// listing of the whole library passes straight through and does not use up the hold.
			if (Request.QueryParam("project_id").empty()) { return LibraryRows(Request); }
			return HeldIfAsked("project_assets", [this, &Request]() { return LibraryRows(Request); });
		});
	Service.Route("GET", Api + "/mcp/projects/:id", [this](const FFakeRequest& Request) { return ProjectRead(Request); });
	Service.Route("POST", Api + "/mcp/library/search/text", [this](const FFakeRequest& Request) { return TextSearch(Request); });
	Service.Route("POST", Api + "/mcp/library/search/image", [this](const FFakeRequest& Request) { return ImageSearch(Request); });
	Service.Route("GET", Api + "/mcp/collections", [this](const FFakeRequest& Request)
		{
			// Request may be captured by reference because HeldIfAsked calls the function before
			// it returns, while the handler's argument is still alive.
			return HeldIfAsked("collections", [this, &Request]() { return CollectionListing(Request); });
		});
	Service.Route("POST", Api + "/mcp/collections", [this](const FFakeRequest& Request) { return CollectionCreate(Request); });
	Service.Route("PATCH", Api + "/mcp/collections/:id", [this](const FFakeRequest& Request) { return CollectionRename(Request); });
	Service.Route("DELETE", Api + "/mcp/collections/:id", [this](const FFakeRequest& Request) { return CollectionDelete(Request); });
	Service.Route("GET", Api + "/mcp/collections/:id/assets", [this](const FFakeRequest& Request) { return CollectionAssets(Request); });
	Service.Route("POST", Api + "/mcp/collections/:id/assets", [this](const FFakeRequest& Request) { return CollectionAdd(Request); });
	Service.Route("DELETE", Api + "/mcp/collections/:id/assets/:asset", [this](const FFakeRequest& Request) { return CollectionRemove(Request); });
	// Files live outside ApiPath, at the address ServeFile hands out.
	Service.Route("GET", "/files/:name", [this](const FFakeRequest& Request) { return File(Request); });
}

// Wakes handlers still waiting in HeldIfAsked, which would otherwise sit out their full time
// limit.
FFakeLibrary::~FFakeLibrary()
{
	ReleaseHeldAnswers();
}

// Arms a hold for one request of the named read. bArrived and bReleased are cleared so that an
// earlier round cannot satisfy the next wait or let the next request straight through. Arm it
// before the request is sent, as one that has already passed is not caught.
void FFakeLibrary::HoldNextAnswer(const std::string& Read, EHeldAnswer When)
{
	std::lock_guard<std::mutex> Guard(HoldMutex);
	FHold& Hold = Holds[Read];
	Hold.When = When;
	Hold.bArmed = true;
	Hold.bArrived = false;
	Hold.bReleased = false;
}

// True once the armed request has reached its hold, false on time-out. bArrived stays set until
// the read is armed again, so a call made after the arrival returns at once.
bool FFakeLibrary::WaitForHeldAnswer(const std::string& Read, double TimeoutSeconds) const
{
	std::unique_lock<std::mutex> Lock(HoldMutex);
	return HoldChanged.wait_for(Lock, std::chrono::duration<double>(TimeoutSeconds), [this, &Read]()
		{
			const auto Found = Holds.find(Read);
			return Found != Holds.end() && Found->second.bArrived;
		});
}

// Lets the held request go on. If none has arrived yet, clearing bArmed cancels the hold and the
// next request is answered normally.
void FFakeLibrary::ReleaseHeldAnswer(const std::string& Read)
{
	{
		std::lock_guard<std::mutex> Guard(HoldMutex);
		FHold& Hold = Holds[Read];
		Hold.bArmed = false;
		Hold.bReleased = true;
	}
	// Notified after the lock is dropped, so the woken handler does not run straight into a mutex
	// that is still held.
	HoldChanged.notify_all();
}

void FFakeLibrary::ReleaseHeldAnswers()
{
	{
		std::lock_guard<std::mutex> Guard(HoldMutex);
		for (auto& [Read, Hold] : Holds)
		{
			Hold.bArmed = false;
			Hold.bReleased = true;
		}
	}
	HoldChanged.notify_all();
}

// Answers at once unless the read is armed. Otherwise it takes the hold, reports the arrival and
// waits for the release. Answer here is the function passed in, not the JSON helper of the same
// name.
FFakeResponse FFakeLibrary::HeldIfAsked(const std::string& Read, const std::function<FFakeResponse()>& Answer)
{
	std::unique_lock<std::mutex> Lock(HoldMutex);
	const auto Found = Holds.find(Read);
	if (Found == Holds.end() || !Found->second.bArmed)
	{
		// The ordinary path must drop HoldMutex first, or one slow answer would block the other
		// reads and the test's own hold calls.
		Lock.unlock();
		return Answer();
	}
	FHold& Hold = Found->second;
	// Disarmed on arrival, so one hold catches one request. A second request for the same read
	// made meanwhile is answered without waiting.
	Hold.bArmed = false;
	std::optional<FFakeResponse> AtArrival;
	// The answer is built before the arrival is announced, so changes a test makes after
	// WaitForHeldAnswer cannot leak into it. The handler takes Mutex while HoldMutex is held here,
	// so code holding Mutex must not go on to take HoldMutex, or the two could deadlock.
	if (Hold.When == EHeldAnswer::AsAtArrival) { AtArrival = Answer(); }
	Hold.bArrived = true;
	HoldChanged.notify_all();
	// Bounded, so a test that never releases does not hang the server's shutdown.
	HoldChanged.wait_for(Lock, std::chrono::seconds(60), [&Hold]() { return Hold.bReleased; });
	Lock.unlock();
	// Without an answer kept from the arrival, it is built now and shows the data as it stands
	// after the release. HoldMutex was given up above, so building it does not hold up other
	// reads.
	return AtArrival ? std::move(*AtArrival) : Answer();
}

void FFakeLibrary::AddAsset(FFakeLibraryAsset Asset)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	Assets.push_back(std::move(Asset));
}

// Empties the data and turns off the scripted failures, page cap and delay. DetailsInFlight is
// left alone, since requests still being served will count it down themselves. NextCollection also
// runs on, so new collection ids do not repeat old ones, and armed holds stay armed.
void FFakeLibrary::Clear()
{
	std::lock_guard<std::mutex> Guard(Mutex);
	Assets.clear();
	Projects.clear();
	CollectionList.clear();
	Account.clear();
	OtherAccounts.clear();
	MaxPageRows = 0;
	ProjectAssetsStatus = 0;
	SearchStatus = 0;
	DownloadStatus = 0;
	CollectionStatus.clear();
	DetailDelaySeconds = 0.0;
	MostDetailsInFlight = 0;
	Files.clear();
}

// Puts the asset ahead of the others, as listings follow the order of Assets. A client in the
// middle of paging sees the rows shift by one, because cursors are offsets: the row at 9 moves to
// 10 and appears again at the start of page "o10".
void FFakeLibrary::PrependAsset(FFakeLibraryAsset Asset)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	Assets.insert(Assets.begin(), std::move(Asset));
}

// Marks the asset and keeps it in place. Library rows go on listing it with deleted set, the
// grouped listing and the searches leave it out, and lookups by id still find it. An unknown id
// changes nothing.
void FFakeLibrary::DeleteAsset(const std::string& Id)
{
	UpdateAsset(Id, [](FFakeLibraryAsset& Asset) { Asset.bDeleted = true; });
}

// Changes the first asset whose id matches, ignoring case, and answers false when there is none.
// Change runs with Mutex held, so it must not call methods of this library that lock, which would
// deadlock.
bool FFakeLibrary::UpdateAsset(const std::string& Id, const std::function<void(FFakeLibraryAsset&)>& Change)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	for (FFakeLibraryAsset& Asset : Assets)
	{
		if (!FakeText::EqualsIgnoreCase(Asset.Id, Id)) { continue; }
		Change(Asset);
		return true;
	}
	return false;
}

// Swaps only the assets. Projects, collections, files and scripted statuses are shared by all
// accounts.
void FFakeLibrary::UseAccount(const std::string& Name)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	// Needed, not just a shortcut: without it the assets would be stored and taken back under one
	// name, and the account's entry handled as if it were another's.
	if (Name == Account) { return; }
	OtherAccounts[Account] = std::move(Assets);
	// An account not used before gets an empty entry here and so starts with no assets. The entry
	// is then erased, which keeps the current account's assets in Assets alone.
	Assets = std::move(OtherAccounts[Name]);
	OtherAccounts.erase(Name);
	Account = Name;
}

// Caps the rows per page of the library listing whatever limit is asked; 0 lifts the cap. Other
// listings are not affected.
void FFakeLibrary::SetMaxPageRows(int Rows)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	MaxPageRows = Rows;
}

// A status other than 0 fails the listing of one project's assets. The listing of the whole
// library, without a project_id, goes on working.
void FFakeLibrary::SetProjectAssetsStatus(int Status)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	ProjectAssetsStatus = Status;
}

void FFakeLibrary::SetDetailDelay(double Seconds)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	DetailDelaySeconds = Seconds;
}

int FFakeLibrary::MaxDetailsInFlight() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	return MostDetailsInFlight;
}

// Operation is one of "list", "create", "rename", "delete", "add" or "remove", the names the
// handlers ask for. Status 0 makes the operation work again.
void FFakeLibrary::SetCollectionStatus(const std::string& Operation, int Status)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	CollectionStatus[Operation] = Status;
}

// The scripted error for an operation, or nothing when it should go on. It does not lock, so the
// caller must already hold Mutex. Handlers ask it before they look at the request, so a scripted
// failure wins over a 404 or 400 and changes no data.
std::optional<FFakeResponse> FFakeLibrary::CollectionFailure(const std::string& Operation) const
{
	const auto Found = CollectionStatus.find(Operation);
	if (Found == CollectionStatus.end() || Found->second == 0) { return std::nullopt; }
	return FFakeResponse::Error(Found->second, "COLLECTION_UNAVAILABLE", "The collection service failed");
}

void FFakeLibrary::SetDownloadStatus(int Status)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	DownloadStatus = Status;
}

void FFakeLibrary::SetSearchStatus(int Status)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	SearchStatus = Status;
}

// Publishes bytes under a name and answers their URL. Serving a name again replaces its bytes and
// its failures but keeps its request counts, so a test can change a file between two downloads and
// still count both.
std::string FFakeLibrary::ServeFile(const std::string& Name, std::string Bytes, int Status, int FailFirst)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	FServedFile& Served = Files[Name];
	Served.Bytes = std::move(Bytes);
	Served.Status = Status;
	Served.FailFirst = FailFirst;
	return Service.Url("/files/" + Name);
}

int FFakeLibrary::FileRequests(const std::string& Name) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	const auto Found = Files.find(Name);
	return Found == Files.end() ? 0 : Found->second.Requests;
}

int FFakeLibrary::FileRequestsWithKey(const std::string& Name) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	const auto Found = Files.find(Name);
	return Found == Files.end() ? 0 : Found->second.RequestsWithKey;
}

FFakeResponse FFakeLibrary::File(const FFakeRequest& Request)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	const auto Found = Files.find(Decoded(Request, "name"));
	if (Found == Files.end()) { return FFakeResponse::Error(404, "NOT_FOUND", "No such file"); }
	FServedFile& Served = Found->second;
	// Counted before the failure checks, so refused requests show up in both counters too.
	++Served.Requests;
	if (Request.HasHeader("Authorization")) { ++Served.RequestsWithKey; }
	if (Served.Status != 200) { return FFakeResponse::Error(Served.Status, "FILE_UNAVAILABLE", "The file is not available"); }
	// With FailFirst 2, the first two requests get 404 and the third gets the bytes. A Status
	// other than 200 is answered earlier and does not use up these failures.
	if (Served.FailFirst > 0)
	{
		--Served.FailFirst;
		return FFakeResponse::Error(404, "FILE_UNAVAILABLE", "The file is not available yet");
	}
	return FFakeResponse::Bytes(Served.Bytes);
}

void FFakeLibrary::AddProject(FFakeLibraryProject Project)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	Projects.push_back(std::move(Project));
}

void FFakeLibrary::AddCollection(FFakeLibraryCollection Collection)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	CollectionList.push_back(std::move(Collection));
}

// Hands out a copy, so a test can look through it without the lock while requests change the list.
std::vector<FFakeLibraryCollection> FFakeLibrary::Collections() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	return CollectionList;
}

// Pattern is given relative to ApiPath, such as "/assets/:id". Requests for files lie outside that
// path and are not found through here.
std::vector<FFakeRequest> FFakeLibrary::Requests(std::string_view Verb, std::string_view Pattern) const
{
	return Service.Requests(Verb, std::string(FFakeService::ApiPath) + std::string(Pattern));
}

// Finds deleted assets as well; callers that care check bDeleted. The caller must hold Mutex for
// as long as it uses the pointer, since adding an asset can move the whole vector.
const FFakeLibraryAsset* FFakeLibrary::FindAsset(const std::string& Id) const
{
	for (const FFakeLibraryAsset& Asset : Assets)
	{
		if (FakeText::EqualsIgnoreCase(Asset.Id, Id)) { return &Asset; }
	}
	return nullptr;
}

// Compares ids exactly, unlike FindAsset, which ignores case. The caller holds Mutex while it uses
// the pointer.
FFakeLibraryCollection* FFakeLibrary::FindCollection(const std::string& Id)
{
	for (FFakeLibraryCollection& Collection : CollectionList)
	{
		if (Collection.Id == Id) { return &Collection; }
	}
	return nullptr;
}

// Pages over the projects, 25 by default, with the assets nested inside their groups. An asset in
// two projects appears in both groups, and one whose project ids name no known project appears
// nowhere.
FFakeResponse FFakeLibrary::ProjectListing(const FFakeRequest& Request) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	if (Request.QueryParam("group_by") != "projects") { return FFakeResponse::Error(400, "INVALID_QUERY", "group_by=projects expected"); }
	TArray<TSharedPtr<FJsonValue>> Groups;
	for (const FFakeLibraryProject& Project : Projects)
	{
		const FObject Group = MakeShared<FJsonObject>();
		Group->SetStringField(TEXT("group_id"), FString(Project.Id));
		Group->SetStringField(TEXT("name"), FString(Project.Name));
		Group->SetStringField(TEXT("thumbnail_url"), FString("https://cdn.example/" + Project.Id + ".webp"));
		// A group's assets come as a map of id to asset, whose entries carry no id of their own.
		const FObject Members = MakeShared<FJsonObject>();
		for (const FFakeLibraryAsset& Asset : Assets)
		{
			if (!Asset.bDeleted && std::find(Asset.ProjectIds.begin(), Asset.ProjectIds.end(), Project.Id) != Asset.ProjectIds.end())
			{
				Members->SetObjectField(FString(Asset.Id), AssetObject(Asset, false));
			}
		}
		Group->SetObjectField(TEXT("assets"), Members);
		Groups.Add(MakeShared<FJsonValueObject>(Group));
	}
	FFakeResponse Response = PageOf(Request, Groups, 25);
	// Errors and later pages go out as they are. For the first page the finished body is parsed
	// again below, so the extra list can be added beside the data and trailer PageOf wrote.
	if (Response.Status != 200 || !Request.QueryParam("cursor").empty()) { return Response; }

	// The assets in no project come with the first page.
	const FObject Page = FakeJsonObject(Response.Body);
	TArray<TSharedPtr<FJsonValue>> Ungrouped;
	for (const FFakeLibraryAsset& Asset : Assets)
	{
		if (!Asset.bDeleted && Asset.ProjectIds.empty()) { Ungrouped.Add(MakeShared<FJsonValueObject>(AssetObject(Asset, true))); }
	}
	Page->SetArrayField(TEXT("ungrouped_assets"), Ungrouped);
	return Answer(200, Page);
}

// Rows for the whole library, or for one project when project_id is given. Deleted assets stay in,
// marked by their flag, and they count towards the page size.
FFakeResponse FFakeLibrary::LibraryRows(const FFakeRequest& Request) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	// Kinds are not filtered here: the client keeps its own check of each row's kind.
	const std::string ProjectId = Request.QueryParam("project_id");
	if (!ProjectId.empty() && ProjectAssetsStatus != 0) { return FFakeResponse::Error(ProjectAssetsStatus, "PROJECT_ASSETS_UNAVAILABLE", "Project assets unavailable"); }
	TArray<TSharedPtr<FJsonValue>> Rows;
	for (const FFakeLibraryAsset& Asset : Assets)
	{
		if (!ProjectId.empty() && std::find(Asset.ProjectIds.begin(), Asset.ProjectIds.end(), ProjectId) == Asset.ProjectIds.end()) { continue; }
		Rows.Add(MakeShared<FJsonValueObject>(LibraryRow(Asset)));
	}
	return PageOf(Request, Rows, 50, MaxPageRows);
}

FFakeResponse FFakeLibrary::AssetDetail(const FFakeRequest& Request) const
{
	double Delay = 0.0;
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		Delay = DetailDelaySeconds;
		++DetailsInFlight;
		// Keeps the highest number of overlapping requests. With three details waiting at once the
		// peak reads 3 and stays there after they finish, until Clear.
		MostDetailsInFlight = std::max(MostDetailsInFlight, DetailsInFlight);
	}
	// The lock is not held while waiting, so the details asked at once overlap.
	if (Delay > 0.0) { std::this_thread::sleep_for(std::chrono::duration<double>(Delay)); }
	std::lock_guard<std::mutex> Guard(Mutex);
	// Counted down before the checks below, so the early error answers cannot leave the count too
	// high.
	--DetailsInFlight;
	const FFakeLibraryAsset* Asset = FindAsset(Decoded(Request, "id"));
	if (Asset == nullptr) { return FFakeResponse::Error(404, "ASSET_NOT_FOUND", "Asset not found"); }
	if (Asset->DetailStatus != 0) { return FFakeResponse::Error(Asset->DetailStatus, "DETAIL_REFUSED", "The detail is not available"); }
	const FObject Detail = AssetObject(*Asset, true);
	// Merged over the basic fields, so DetailJson can replace them; the file packages set next win
	// over both.
	Merge(Detail, Asset->DetailJson);
	for (const FFakeLibraryFile& File : Asset->Files)
	{
		// Just these two roles appear in the detail, each as an object under the role's own name.
		// The full list of files comes from DownloadResolve.
		if (File.Role != "usdz" && File.Role != "basic_usdz") { continue; }
		const FObject Package = MakeShared<FJsonObject>();
		Package->SetStringField(TEXT("download_url"), FString(File.DownloadUrl));
		Detail->SetObjectField(FString(File.Role), Package);
	}
	return Answer(200, Detail);
}

FFakeResponse FFakeLibrary::ProjectRead(const FFakeRequest& Request) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	const std::string Id = Decoded(Request, "id");
	for (const FFakeLibraryProject& Project : Projects)
	{
		if (Project.Id != Id) { continue; }
		const FObject Answered = MakeShared<FJsonObject>();
		Answered->SetStringField(TEXT("project_id"), FString(Project.Id));
		Answered->SetStringField(TEXT("name"), FString(Project.Name));
		// A project without graphs, or with text that does not parse, answers an empty object, so
		// "graphs" is always present.
		const FObject Graphs = FakeJsonObject(Project.GraphsJson.empty() ? "{}" : Project.GraphsJson);
		Answered->SetObjectField(TEXT("graphs"), Graphs.IsValid() ? Graphs : MakeShared<FJsonObject>());
		return Answer(200, Answered);
	}
	return FFakeResponse::Error(404, "PROJECT_NOT_FOUND", "Project not found");
}

FFakeResponse FFakeLibrary::TextSearch(const FFakeRequest& Request) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	if (SearchStatus != 0) { return FFakeResponse::Error(SearchStatus, "SEARCH_UNAVAILABLE", "Search is not available"); }
	const FObject Body = FakeJsonObject(Request.Body);
	if (!Body.IsValid()) { return FFakeResponse::Error(400, "INVALID_BODY", "JSON body expected"); }
	const std::string Query = Body->GetStringField(TEXT("query")).ToUtf8();
	const int Limit = (int)Body->GetNumberField(TEXT("limit"));
	// Out-of-range limits are refused here, while ImageSearch takes its limit from the query
	// string and raises low values to 1.
	if (Limit < 1 || Limit > 50) { return FFakeResponse::Error(400, "INVALID_LIMIT", "limit must be 1 to 50"); }
	TArray<TSharedPtr<FJsonValue>> Rows;
	for (const FFakeLibraryAsset& Asset : Assets)
	{
		// Matches follow the order of Assets, not their scores. Once the limit is reached the
		// remaining assets are skipped; there are no cursors for searches.
		if (Rows.Num() >= Limit || Asset.bDeleted || !ContainsIgnoreCase(Asset.Name, Query)) { continue; }
		Rows.Add(MakeShared<FJsonValueObject>(SearchRow(Asset, Asset.TextScore)));
	}
	const FObject Answered = MakeShared<FJsonObject>();
	Answered->SetArrayField(TEXT("data"), Rows);
	return Answer(200, Answered);
}

FFakeResponse FFakeLibrary::ImageSearch(const FFakeRequest& Request) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	if (SearchStatus != 0) { return FFakeResponse::Error(SearchStatus, "SEARCH_UNAVAILABLE", "Search is not available"); }
	// Tests for a prefix, because a multipart Content-Type goes on with its boundary. The picture
	// itself is not examined: bInImageSearch decides what is found.
	if (Request.Header("Content-Type").rfind("multipart/form-data", 0) != 0) { return FFakeResponse::Error(400, "INVALID_BODY", "multipart expected"); }
	const int Limit = LimitOf(Request, 10);
	TArray<TSharedPtr<FJsonValue>> Rows;
	for (const FFakeLibraryAsset& Asset : Assets)
	{
		if (Rows.Num() >= Limit || Asset.bDeleted || !Asset.bInImageSearch) { continue; }
		Rows.Add(MakeShared<FJsonValueObject>(SearchRow(Asset, Asset.ImageScore)));
	}
	const FObject Answered = MakeShared<FJsonObject>();
	Answered->SetArrayField(TEXT("data"), Rows);
	return Answer(200, Answered);
}

FFakeResponse FFakeLibrary::CollectionListing(const FFakeRequest& Request) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	if (std::optional<FFakeResponse> Failure = CollectionFailure("list")) { return *Failure; }
	TArray<TSharedPtr<FJsonValue>> Rows;
	for (const FFakeLibraryCollection& Collection : CollectionList)
	{
		const FObject Row = MakeShared<FJsonObject>();
		Row->SetStringField(TEXT("collection_id"), FString(Collection.Id));
		Row->SetStringField(TEXT("name"), FString(Collection.Name));
		Row->SetNumberField(TEXT("asset_count"), (double)Collection.AssetIds.size());
		Rows.Add(MakeShared<FJsonValueObject>(Row));
	}
	return PageOf(Request, Rows, 100);
}

// Creates a collection with the next "col-" number. The number is taken after the checks, so a
// refused request does not use one up.
FFakeResponse FFakeLibrary::CollectionCreate(const FFakeRequest& Request)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	if (std::optional<FFakeResponse> Failure = CollectionFailure("create")) { return *Failure; }
	const FObject Body = FakeJsonObject(Request.Body);
	if (!Body.IsValid() || Body->GetStringField(TEXT("name")).IsEmpty()) { return FFakeResponse::Error(400, "INVALID_BODY", "A name is required"); }
	FFakeLibraryCollection Collection;
	Collection.Id = "col-" + std::to_string(NextCollection++);
	Collection.Name = Body->GetStringField(TEXT("name")).ToUtf8();
	Collection.Tags = StringsOf(Body, TEXT("tags"));
	// Stored as a copy, since the local collection is still read for the answer.
	CollectionList.push_back(Collection);
	const FObject Answered = MakeShared<FJsonObject>();
	Answered->SetStringField(TEXT("collection_id"), FString(Collection.Id));
	Answered->SetStringField(TEXT("name"), FString(Collection.Name));
	Answered->SetArrayField(TEXT("tags"), Strings(Collection.Tags));
	return Answer(201, Answered);
}

FFakeResponse FFakeLibrary::CollectionRename(const FFakeRequest& Request)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	if (std::optional<FFakeResponse> Failure = CollectionFailure("rename")) { return *Failure; }
	FFakeLibraryCollection* Collection = FindCollection(Decoded(Request, "id"));
	if (Collection == nullptr) { return FFakeResponse::Error(404, "COLLECTION_NOT_FOUND", "Collection not found"); }
	const FObject Body = FakeJsonObject(Request.Body);
	if (!Body.IsValid()) { return FFakeResponse::Error(400, "INVALID_BODY", "JSON body expected"); }
	Collection->Name = Body->GetStringField(TEXT("name")).ToUtf8();
	const FObject Answered = MakeShared<FJsonObject>();
	Answered->SetStringField(TEXT("collection_id"), FString(Collection->Id));
	Answered->SetStringField(TEXT("name"), FString(Collection->Name));
	return Answer(200, Answered);
}

FFakeResponse FFakeLibrary::CollectionDelete(const FFakeRequest& Request)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	if (std::optional<FFakeResponse> Failure = CollectionFailure("delete")) { return *Failure; }
	const std::string Id = Decoded(Request, "id");
	const auto Found = std::find_if(CollectionList.begin(), CollectionList.end(), [&Id](const FFakeLibraryCollection& Collection) { return Collection.Id == Id; });
	if (Found == CollectionList.end()) { return FFakeResponse::Error(404, "COLLECTION_NOT_FOUND", "Collection not found"); }
	CollectionList.erase(Found);
	return NoContent();
}

FFakeResponse FFakeLibrary::CollectionAssets(const FFakeRequest& Request) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	// FindCollection exists only in a non-const form. The cast is sound because the result is kept
	// as a pointer to const and just read.
	const FFakeLibraryCollection* Collection = const_cast<FFakeLibrary*>(this)->FindCollection(Decoded(Request, "id"));
	if (Collection == nullptr) { return FFakeResponse::Error(404, "COLLECTION_NOT_FOUND", "Collection not found"); }
	TArray<TSharedPtr<FJsonValue>> Rows;
	for (const std::string& AssetId : Collection->AssetIds)
	{
		if (const FFakeLibraryAsset* Asset = FindAsset(AssetId)) { Rows.Add(MakeShared<FJsonValueObject>(LibraryRow(*Asset))); }
	}
	return PageOf(Request, Rows, 100);
}

// Adds ids in request order. The list is not checked against the known assets.
FFakeResponse FFakeLibrary::CollectionAdd(const FFakeRequest& Request)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	if (std::optional<FFakeResponse> Failure = CollectionFailure("add")) { return *Failure; }
	FFakeLibraryCollection* Collection = FindCollection(Decoded(Request, "id"));
	if (Collection == nullptr) { return FFakeResponse::Error(404, "COLLECTION_NOT_FOUND", "Collection not found"); }
	const std::vector<std::string> Ids = StringsOf(FakeJsonObject(Request.Body), TEXT("library_asset_ids"));
	if (Ids.empty() || Ids.size() > 100) { return FFakeResponse::Error(400, "INVALID_BODY", "1 to 100 library_asset_ids expected"); }
	int Added = 0;
	int Skipped = 0;
	for (const std::string& Id : Ids)
	{
		// Looks in the list as it grows, so repeats within one request are caught too. Adding a,
		// b, b to a collection that holds a gives added_count 1 and skipped_count 2.
		if (std::find(Collection->AssetIds.begin(), Collection->AssetIds.end(), Id) != Collection->AssetIds.end())
		{
			++Skipped;
			continue;
		}
		Collection->AssetIds.push_back(Id);
		++Added;
	}
	const FObject Answered = MakeShared<FJsonObject>();
	Answered->SetNumberField(TEXT("added_count"), Added);
	Answered->SetNumberField(TEXT("skipped_count"), Skipped);
	return Answer(200, Answered);
}

FFakeResponse FFakeLibrary::CollectionRemove(const FFakeRequest& Request)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	if (std::optional<FFakeResponse> Failure = CollectionFailure("remove")) { return *Failure; }
	FFakeLibraryCollection* Collection = FindCollection(Decoded(Request, "id"));
	if (Collection == nullptr) { return FFakeResponse::Error(404, "COLLECTION_NOT_FOUND", "Collection not found"); }
	const std::string AssetId = Decoded(Request, "asset");
	const auto Found = std::find(Collection->AssetIds.begin(), Collection->AssetIds.end(), AssetId);
	if (Found == Collection->AssetIds.end()) { return FFakeResponse::Error(404, "ASSET_NOT_IN_COLLECTION", "Asset not in collection"); }
	Collection->AssetIds.erase(Found);
	return NoContent();
}

// Sorts the asked ids into "assets" and "errors" and answers 200 even when all of them failed. An
// id that matches no asset appears in neither list, so a client has to notice its absence.
FFakeResponse FFakeLibrary::DownloadResolve(const FFakeRequest& Request) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	if (DownloadStatus != 0) { return FFakeResponse::Error(DownloadStatus, "DOWNLOAD_UNAVAILABLE", "Downloads are not available"); }
	const std::vector<std::string> Ids = StringsOf(FakeJsonObject(Request.Body), TEXT("asset_ids"));
	if (Ids.empty() || Ids.size() > 100) { return FFakeResponse::Error(400, "INVALID_BODY", "1 to 100 asset_ids expected"); }
	TArray<TSharedPtr<FJsonValue>> Rows;
	TArray<TSharedPtr<FJsonValue>> Errors;
	for (const std::string& Id : Ids)
	{
		const FFakeLibraryAsset* Asset = FindAsset(Id);
		if (Asset == nullptr) { continue; }
		if (Asset->bResolveFails)
		{
			const FObject Error = MakeShared<FJsonObject>();
			// The stored id is sent back, not the requested one, and as FindAsset ignores case the
			// two can differ in case.
			Error->SetStringField(TEXT("asset_id"), FString(Asset->Id));
			if (!Asset->ErrorCode.empty()) { Error->SetStringField(TEXT("code"), FString(Asset->ErrorCode)); }
			if (!Asset->ErrorMessage.empty()) { Error->SetStringField(TEXT("message"), FString(Asset->ErrorMessage)); }
			Errors.Add(MakeShared<FJsonValueObject>(Error));
			continue;
		}
		TArray<TSharedPtr<FJsonValue>> Files;
		for (const FFakeLibraryFile& File : Asset->Files)
		{
			const FObject Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("role"), FString(File.Role));
			Entry->SetStringField(TEXT("download_url"), FString(File.DownloadUrl));
			if (!File.Pass.empty()) { Entry->SetStringField(TEXT("pass"), FString(File.Pass)); }
			Files.Add(MakeShared<FJsonValueObject>(Entry));
		}
		const FObject Row = MakeShared<FJsonObject>();
		Row->SetStringField(TEXT("asset_id"), FString(Asset->Id));
		Row->SetArrayField(TEXT("files"), Files);
		Rows.Add(MakeShared<FJsonValueObject>(Row));
	}
	const FObject Answered = MakeShared<FJsonObject>();
	Answered->SetArrayField(TEXT("assets"), Rows);
	Answered->SetArrayField(TEXT("errors"), Errors);
	return Answer(200, Answered);
}

namespace FakeLibraryJson
{
	// Starts with the PNG signature, enough for code that tells a format by its leading bytes; the
	// rest is no real picture. The explicit lengths are needed because the text holds zero bytes,
	// where a plain string constructor would stop.
	std::string PngBytes()
	{
		return std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\rIHDR", 8) + "fake picture";
	}

	std::string JpegBytes()
	{
		return std::string("\xFF\xD8\xFF\xE0", 4) + "fake picture";
	}

	std::string WebpBytes()
	{
		return std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + "fake picture";
	}

	// Builds a page as text from rows that are already JSON, so tests can also send rows PageOf
	// would not produce. An empty NextCursor leaves the member out, where PageOf writes null, and
	// bPagination false drops the whole trailer.
	std::string Page(const std::vector<std::string>& Rows, bool bHasMore, const std::string& NextCursor, bool bPagination)
	{
		std::string Body = "{\"data\":[";
		for (size_t Index = 0; Index < Rows.size(); ++Index) { Body += (Index > 0 ? "," : "") + Rows[Index]; }
		Body += "]";
		if (bPagination)
		{
			Body += std::string(",\"pagination\":{\"has_more\":") + (bHasMore ? "true" : "false");
			if (!NextCursor.empty()) { Body += ",\"next_cursor\":\"" + FakeText::JsonEscape(NextCursor) + "\""; }
			Body += "}";
		}
		return Body + "}";
	}

	// Fixed bodies keyed by cursor; the one under the empty string answers a request without a
	// cursor. The handler owns the map, as it is called long after this function has returned.
	void ServePages(FFakeService& Service, std::string Verb, std::string Pattern, std::map<std::string, std::string> BodiesByCursor)
	{
		Service.Route(std::move(Verb), std::move(Pattern), [Bodies = std::move(BodiesByCursor)](const FFakeRequest& Request)
			{
				const auto Found = Bodies.find(Request.QueryParam("cursor"));
				if (Found == Bodies.end()) { return FFakeResponse::Error(400, "INVALID_CURSOR", "No page for this cursor"); }
				return FFakeResponse::Json(200, Found->second);
			});
	}

	void ServeEndlessPages(FFakeService& Service, std::string Pattern, std::function<std::string(int)> MakeRow)
	{
		Service.Route("GET", std::move(Pattern), [MakeRow = std::move(MakeRow)](const FFakeRequest& Request)
			{
				const std::string Cursor = Request.QueryParam("cursor");
				// Skips the leading "c" of the cursor. The first request gives row 0 and "c1",
				// then "c1" gives row 1 and "c2", without end, so a client stops only by a limit
				// of its own.
				const int Number = Cursor.empty() ? 0 : std::atoi(Cursor.c_str() + 1);
				return FFakeResponse::Json(200, Page({MakeRow(Number)}, true, "c" + std::to_string(Number + 1)));
			});
	}
}
