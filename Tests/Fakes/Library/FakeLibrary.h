// FFakeLibrary: the library endpoints of the fake service, answered from a small in-memory
// account: the project listing, the library rows, asset details, project graphs, search,
// collections and the download resolution. Listings page with cursors of their own, so a
// client that follows them reads everything once. Tests fill the account, then read the
// fake service's request log and the account's state.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include "FakeService.h"

/** One file the download resolution lists for an asset. */
struct FFakeLibraryFile
{
	std::string Role;
	std::string DownloadUrl;
	std::string Pass;
};

/** One asset of the account. */
struct FFakeLibraryAsset
{
	std::string Id;
	std::string Name;
	std::string LibraryAssetId;
	/** The library row's kind; empty leaves the key out. */
	std::string Kind = "PBR_MATERIAL";
	bool bDeleted = false;
	/** The projects (groups) it belongs to; none puts it among the ungrouped assets. */
	std::vector<std::string> ProjectIds;
	/** More members of its asset object (listing and detail), as JSON text without braces:
	 *  "\"enriched_status\":\"succeeded\"". */
	std::string ExtraJson;
	/** Files of the download resolution; a "usdz" file also shows in the detail. */
	std::vector<FFakeLibraryFile> Files;
	/** Its picture address in listings and details; empty leaves the key out. */
	std::string ThumbnailUrl;
	/** Its creation time in milliseconds since 1970; 0 leaves the key out. */
	int64_t CreatedAtMs = 0;
	/** Members of the detail only (not of the listings), as JSON text without braces. */
	std::string DetailJson;
	/** The detail is answered with this status and the service's error body instead (0: answered). */
	int DetailStatus = 0;
	/** The resolution lists the asset under "errors" (with this code and message) instead. */
	bool bResolveFails = false;
	std::string ErrorCode;
	std::string ErrorMessage;
	/** Its score in a text search that matches its name. */
	double TextScore = 0.9;
	/** Its score in an image search; unset answers its row without one. */
	std::optional<double> ImageScore;
	/** The image search answers it at all. */
	bool bInImageSearch = true;
};

/** One project (group) of the account. */
struct FFakeLibraryProject
{
	std::string Id;
	std::string Name;
	/** The project read's "graphs" object as JSON text; "{}" when empty. */
	std::string GraphsJson;
};

/** One collection of the account. */
struct FFakeLibraryCollection
{
	std::string Id;
	std::string Name;
	std::vector<std::string> Tags;
	std::vector<std::string> AssetIds;
};

class FFakeLibrary
{
public:
	/** Installs the library routes on the service (under its API root). */
	explicit FFakeLibrary(FFakeService& InService);
	/** Sends a held answer, so no connection waits on a fake that is gone. */
	~FFakeLibrary();

	void AddAsset(FFakeLibraryAsset Asset);
	/** Forgets every account, project, collection, served file and setting. */
	void Clear();
	/** Adds the asset as the newest one: listings give it first. */
	void PrependAsset(FFakeLibraryAsset Asset);
	/** Marks the asset deleted: the library rows say so, the other listings leave it out. */
	void DeleteAsset(const std::string& Id);
	/** Changes a stored asset in place; false when there is none with the id. */
	bool UpdateAsset(const std::string& Id, const std::function<void(FFakeLibraryAsset&)>& Change);
	/** Serves another account's assets from now on (a new account starts empty); the
	 *  projects and collections stay. The first account is "". */
	void UseAccount(const std::string& Name);
	/** Library rows answered per request at most, whatever the request asks (0: as asked). */
	void SetMaxPageRows(int Rows);
	/** One project's asset listing (the library rows asked with its project id) is answered with
	 *  this status and the service's error body (0: answered). */
	void SetProjectAssetsStatus(int Status);
	/** One collection operation ("list", "create", "add", "remove", "rename", "delete")
	 *  answers this status with the service's error body (0: answered). */
	void SetCollectionStatus(const std::string& Operation, int Status);
	/** The download resolution answers this status with the service's error body (0: answered). */
	void SetDownloadStatus(int Status);
	/** Both searches answer this status with the service's error body (0: answered). */
	void SetSearchStatus(int Status);
	/** Real seconds each asset detail waits before it answers, so requests overlap. */
	void SetDetailDelay(double Seconds);
	/** The most asset details that were being answered at the same moment. */
	int MaxDetailsInFlight() const;
	/** How a held read is answered once it is released. */
	enum class EHeldAnswer
	{
		/** As the account was when the read arrived: a read still in flight while other changes land. */
		AsAtArrival,
		/** As the account is at the release: a read that reached the service late. */
		AsAtRelease,
	};
	/** The next read of a kind ("collections": the collection listing; "project_assets": one
	 *  project's asset rows) is only answered once released. Reads of different kinds can be held
	 *  at the same time. */
	void HoldNextAnswer(const std::string& Read, EHeldAnswer When = EHeldAnswer::AsAtArrival);
	/** Waits (real time) until the held read of that kind has arrived; false on time-out. */
	bool WaitForHeldAnswer(const std::string& Read, double TimeoutSeconds) const;
	/** Answers the held read of that kind (at once, for one not yet arrived). */
	void ReleaseHeldAnswer(const std::string& Read);
	/** Releases every held read. */
	void ReleaseHeldAnswers();

	/** Serves bytes at "/files/<name>" of the service's origin (outside the API root), or the
	 *  given status with the service's error body; answers the file's address. Every request of
	 *  a file is counted, with whether it carried an Authorization header. The first FailFirst
	 *  requests are answered 404 (a failure clients do not retry by themselves). */
	std::string ServeFile(const std::string& Name, std::string Bytes, int Status = 200, int FailFirst = 0);
	/** Requests of "/files/<name>" so far, and how many of them carried the key. */
	int FileRequests(const std::string& Name) const;
	int FileRequestsWithKey(const std::string& Name) const;
	void AddProject(FFakeLibraryProject Project);
	void AddCollection(FFakeLibraryCollection Collection);

	/** The collections as they are now, in creation order. */
	std::vector<FFakeLibraryCollection> Collections() const;

	/** Requests under the API root matching a verb and a pattern relative to it ("/assets/:id"). */
	std::vector<FFakeRequest> Requests(std::string_view Verb, std::string_view Pattern) const;

private:
	FFakeResponse ProjectListing(const FFakeRequest& Request) const;
	FFakeResponse LibraryRows(const FFakeRequest& Request) const;
	FFakeResponse AssetDetail(const FFakeRequest& Request) const;
	FFakeResponse ProjectRead(const FFakeRequest& Request) const;
	FFakeResponse TextSearch(const FFakeRequest& Request) const;
	FFakeResponse ImageSearch(const FFakeRequest& Request) const;
	FFakeResponse CollectionListing(const FFakeRequest& Request) const;
	FFakeResponse CollectionCreate(const FFakeRequest& Request);
	FFakeResponse CollectionRename(const FFakeRequest& Request);
	FFakeResponse CollectionDelete(const FFakeRequest& Request);
	FFakeResponse CollectionAssets(const FFakeRequest& Request) const;
	FFakeResponse CollectionAdd(const FFakeRequest& Request);
	FFakeResponse CollectionRemove(const FFakeRequest& Request);
	FFakeResponse DownloadResolve(const FFakeRequest& Request) const;
	FFakeResponse File(const FFakeRequest& Request);

	const FFakeLibraryAsset* FindAsset(const std::string& Id) const;
	FFakeLibraryCollection* FindCollection(const std::string& Id);

	/** The answer, held first when it is a read asked to be held. */
	FFakeResponse HeldIfAsked(const std::string& Read, const std::function<FFakeResponse()>& Answer);

	struct FHold
	{
		EHeldAnswer When = EHeldAnswer::AsAtArrival;
		bool bArmed = false;
		bool bArrived = false;
		bool bReleased = false;
	};

	FFakeService& Service;
	mutable std::mutex Mutex;
	mutable std::mutex HoldMutex;
	mutable std::condition_variable HoldChanged;
	std::map<std::string, FHold> Holds;
	std::vector<FFakeLibraryAsset> Assets;
	std::string Account;
	std::map<std::string, std::vector<FFakeLibraryAsset>> OtherAccounts;
	int MaxPageRows = 0;
	int ProjectAssetsStatus = 0;
	int SearchStatus = 0;
	int DownloadStatus = 0;
	std::map<std::string, int> CollectionStatus;
	/** The scripted status of a collection operation, answered as an error; none answers normally. */
	std::optional<FFakeResponse> CollectionFailure(const std::string& Operation) const;
	double DetailDelaySeconds = 0.0;
	mutable int DetailsInFlight = 0;
	mutable int MostDetailsInFlight = 0;
	struct FServedFile
	{
		std::string Bytes;
		int Status = 200;
		int FailFirst = 0;
		int Requests = 0;
		int RequestsWithKey = 0;
	};
	std::map<std::string, FServedFile> Files;
	std::vector<FFakeLibraryProject> Projects;
	std::vector<FFakeLibraryCollection> CollectionList;
	int NextCollection = 1;
};

namespace FakeLibraryJson
{
	/** A small but well-formed picture of each kind the thumbnails accept (by their first bytes). */
	std::string PngBytes();
	std::string JpegBytes();
	std::string WebpBytes();
	/** A listing page: {"data": [rows], "pagination": {"has_more", "next_cursor"}}; without
	 *  bPagination the trailer is left out, and an empty cursor writes none. */
	std::string Page(const std::vector<std::string>& Rows, bool bHasMore, const std::string& NextCursor, bool bPagination = true);
	/** Serves a paged listing from scripted pages keyed by the request's cursor ("" for the
	 *  first); a cursor with no page is answered 400. */
	void ServePages(FFakeService& Service, std::string Verb, std::string Pattern, std::map<std::string, std::string> BodiesByCursor);
	/** A listing that never ends: cursor "" leads to "c1", "c1" to "c2", and so on; each page
	 *  holds the row that MakeRow writes for its number (counting from 0). */
	void ServeEndlessPages(FFakeService& Service, std::string Pattern, std::function<std::string(int)> MakeRow);
}
