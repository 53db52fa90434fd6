// The HTTP thread on libcurl's multi interface: every transfer of the module runs here, and
// with the HTTP-thread policy every delegate too. Nothing else in the module sees curl.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "HAL/Runnable.h"
#include "HAL/RunnableThread.h"
#include "HttpLog.h"
#include "HttpRequestImpl.h"
#include "HttpThread.h"

namespace UE::Http::Private
{
	namespace
	{
		using FRequestRef = TSharedRef<FHttpRequestImpl, ESPMode::ThreadSafe>;

		void InitCurlOnce()
		{
			static std::once_flag Once;
			// Never cleaned up: threads of other libraries may still use curl while the process ends.
			std::call_once(Once, []() { curl_global_init(CURL_GLOBAL_DEFAULT); });
		}

		struct FTransfer
		{
			explicit FTransfer(const FRequestRef& InRequest) : Request(InRequest) {}
			~FTransfer()
			{
				if (Easy) { curl_easy_cleanup(Easy); }
				if (HeaderList) { curl_slist_free_all(HeaderList); }
			}
			FTransfer(const FTransfer&) = delete;
			FTransfer& operator=(const FTransfer&) = delete;

			FRequestRef Request;
			std::string Server;
			CURL* Easy = nullptr;
			curl_slist* HeaderList = nullptr;
			std::string Url;
			std::string Verb;
			/** Inside the header block of a 1xx interim answer. */
			bool bInterim = false;
			/** The body was refused (the stream failed or the answer is too long). */
			bool bBodyRefused = false;
			/** For a request that must not repeat: it has been sent, some of an answer came since,
			 *  and a send again was refused. */
			bool bSent = false;
			bool bAnswered = false;
			bool bResendRefused = false;
			char ErrorText[CURL_ERROR_SIZE] = {};
		};

		std::string_view Trim(std::string_view Text)
		{
			while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) { Text.remove_prefix(1); }
			while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t' || Text.back() == '\r' || Text.back() == '\n')) { Text.remove_suffix(1); }
			return Text;
		}

		FString ToFString(std::string_view Text)
		{
			return FString(std::string(Text));
		}

		size_t OnHeaderLine(char* Buffer, size_t Size, size_t Count, void* User)
		{
			const size_t Bytes = Size * Count;
			FTransfer& Transfer = *static_cast<FTransfer*>(User);
			Transfer.bAnswered = true;
			const std::string_view Line = Trim(std::string_view(Buffer, Bytes));
			if (Line.size() > 5 && Line.substr(0, 5) == "HTTP/")
			{
				const size_t Space = Line.find(' ');
				int32 Code = 0;
				for (size_t Index = Space == std::string_view::npos ? Line.size() : Space + 1; Index < Line.size() && Line[Index] >= '0' && Line[Index] <= '9'; ++Index)
				{
					Code = Code * 10 + (Line[Index] - '0');
					if (Code > 999) { break; }
				}
				Transfer.bInterim = Code >= 100 && Code < 200;
				if (!Transfer.bInterim) { Transfer.Request->ReceiveStatus(Code); }
				return Bytes;
			}
			if (Line.empty() || Transfer.bInterim) { return Bytes; }
			const size_t Colon = Line.find(':');
			if (Colon == std::string_view::npos || Colon == 0) { return Bytes; }
			Transfer.Request->ReceiveHeader(ToFString(Trim(Line.substr(0, Colon))), ToFString(Trim(Line.substr(Colon + 1))));
			return Bytes;
		}

		size_t OnBody(char* Data, size_t Size, size_t Count, void* User)
		{
			const size_t Bytes = Size * Count;
			FTransfer& Transfer = *static_cast<FTransfer*>(User);
			if (!Transfer.Request->ReceiveBody(reinterpret_cast<const uint8*>(Data), (int64)Bytes))
			{
				Transfer.bBodyRefused = true;
				return 0; // ends the transfer with a write error
			}
			return Bytes;
		}

		int OnTransferInfo(void* User, curl_off_t /*DownloadTotal*/, curl_off_t /*DownloadNow*/, curl_off_t /*UploadTotal*/, curl_off_t UploadNow)
		{
			FTransfer& Transfer = *static_cast<FTransfer*>(User);
			if (UploadNow > 0) { Transfer.Request->ReceiveBytesSent((uint64)UploadNow); }
			return 0;
		}

		/** Called each time the library is about to send the request: after a followed redirect,
		 *  and also when it sends it again on a new connection because the one it reused closed
		 *  before any answer. The server may have taken it then, so that second send is refused. */
		int OnBeforeSend(void* User, char* /*RemoteAddress*/, char* /*LocalAddress*/, int /*RemotePort*/, int /*LocalPort*/)
		{
			FTransfer& Transfer = *static_cast<FTransfer*>(User);
			if (Transfer.bSent && !Transfer.bAnswered)
			{
				Transfer.bResendRefused = true;
				return CURL_PREREQFUNC_ABORT;
			}
			Transfer.bSent = true;
			Transfer.bAnswered = false;
			return CURL_PREREQFUNC_OK;
		}

		EHttpFailureReason FailureReasonOf(CURLcode Result, const FTransfer& Transfer)
		{
			if (Transfer.bBodyRefused) { return EHttpFailureReason::Other; }
			// The answer is lost: the request may have been taken, as after any broken connection.
			if (Transfer.bResendRefused) { return EHttpFailureReason::ConnectionError; }
			switch (Result)
			{
			case CURLE_OPERATION_TIMEDOUT:
				return EHttpFailureReason::TimedOut;
			case CURLE_COULDNT_RESOLVE_PROXY:
			case CURLE_COULDNT_RESOLVE_HOST:
			case CURLE_COULDNT_CONNECT:
			case CURLE_SSL_CONNECT_ERROR:
			case CURLE_PEER_FAILED_VERIFICATION:
			case CURLE_SSL_CERTPROBLEM:
			case CURLE_SSL_CIPHER:
			case CURLE_SSL_CACERT_BADFILE:
			case CURLE_SEND_ERROR:
			case CURLE_RECV_ERROR:
			case CURLE_GOT_NOTHING:
			case CURLE_PARTIAL_FILE:
			case CURLE_HTTP2:
			case CURLE_HTTP2_STREAM:
				return EHttpFailureReason::ConnectionError;
			default:
				return EHttpFailureReason::Other;
			}
		}

		long Milliseconds(float Seconds)
		{
			return (long)std::ceil((double)Seconds * 1000.0);
		}

		/** Scheme, host and port of an address: transfers with the same one share the per-server cap. */
		std::string ServerOf(const std::string& Url)
		{
			CURLU* Parsed = curl_url();
			std::string Server = Url;
			if (Parsed && curl_url_set(Parsed, CURLUPART_URL, Url.c_str(), 0) == CURLUE_OK)
			{
				char* Scheme = nullptr;
				char* Host = nullptr;
				char* Port = nullptr;
				curl_url_get(Parsed, CURLUPART_SCHEME, &Scheme, 0);
				curl_url_get(Parsed, CURLUPART_HOST, &Host, 0);
				curl_url_get(Parsed, CURLUPART_PORT, &Port, CURLU_DEFAULT_PORT);
				Server = std::string(Scheme ? Scheme : "") + "://" + (Host ? Host : "") + ":" + (Port ? Port : "");
				curl_free(Scheme);
				curl_free(Host);
				curl_free(Port);
			}
			curl_url_cleanup(Parsed);
			return Server;
		}
	}

	class FCurlHttpThread final : public IHttpThread, public FRunnable
	{
	public:
		explicit FCurlHttpThread(const FHttpThreadSettings& InSettings) : Settings(InSettings) {}

		~FCurlHttpThread() override
		{
			Shutdown();
		}

		bool Start() override
		{
			InitCurlOnce();
			Multi = curl_multi_init();
			if (!Multi) { return false; }
			curl_multi_setopt(Multi, CURLMOPT_MAX_HOST_CONNECTIONS, (long)std::max(Settings.MaxConnectionsPerServer, 1));
			Thread = FRunnableThread::Create(this, TEXT("HttpManagerThread"));
			if (!Thread)
			{
				curl_multi_cleanup(Multi);
				Multi = nullptr;
				return false;
			}
			return true;
		}

		void Shutdown() override
		{
			if (Thread)
			{
				Stop();
				Thread->WaitForCompletion();
				delete Thread;
				Thread = nullptr;
			}
			if (Multi)
			{
				curl_multi_cleanup(Multi);
				Multi = nullptr;
			}
			// Requests handed over after the loop ended still get their completion.
			std::vector<FRequestRef> Late;
			{
				std::lock_guard<std::mutex> Guard(Mutex);
				Late.insert(Late.end(), PendingAdds.begin(), PendingAdds.end());
				Late.insert(Late.end(), PendingCancels.begin(), PendingCancels.end());
				PendingAdds.clear();
				PendingCancels.clear();
			}
			Late.insert(Late.end(), Waiting.begin(), Waiting.end());
			Waiting.clear();
			for (const FRequestRef& Request : Late)
			{
				Request->Finish(EHttpRequestStatus::Failed, EHttpFailureReason::Cancelled);
				Request->ForgetIfCompleted();
			}
		}

		void Add(const FRequestRef& Request) override
		{
			{
				std::lock_guard<std::mutex> Guard(Mutex);
				PendingAdds.push_back(Request);
			}
			Wake();
		}

		void Cancel(const FRequestRef& Request) override
		{
			{
				std::lock_guard<std::mutex> Guard(Mutex);
				PendingCancels.push_back(Request);
			}
			Wake();
		}

		int32 NumInFlight() const override
		{
			return InFlight.load();
		}

		// FRunnable
		void Stop() override
		{
			{
				std::lock_guard<std::mutex> Guard(Mutex);
				bStopRequested = true;
			}
			Wake();
		}

		uint32 Run() override
		{
			for (;;)
			{
				std::vector<FRequestRef> Adds;
				std::vector<FRequestRef> Cancels;
				bool bStop;
				{
					std::lock_guard<std::mutex> Guard(Mutex);
					Adds.swap(PendingAdds);
					Cancels.swap(PendingCancels);
					bStop = bStopRequested;
				}
				for (const FRequestRef& Request : Adds) { StartOrQueue(Request); }
				for (const FRequestRef& Request : Cancels) { CancelTransfer(Request); }
				if (bStop) { break; }

				int Running = 0;
				curl_multi_perform(Multi, &Running);
				CollectFinished();
				StartWaiting();
				curl_multi_poll(Multi, nullptr, 0, 100, nullptr);
			}
			while (!Transfers.empty())
			{
				std::unique_ptr<FTransfer> Transfer = MoveTemp(Transfers.back());
				Transfers.pop_back();
				InFlight.fetch_sub(1);
				curl_multi_remove_handle(Multi, Transfer->Easy);
				Transfer->Request->Finish(EHttpRequestStatus::Failed, EHttpFailureReason::Cancelled);
			}
			return 0;
		}

		/** Starts the request when its server has a free slot; else it waits its turn here, where
		 *  its time-outs have not started yet (in curl's own queue they would run). */
		void StartOrQueue(const FRequestRef& Request)
		{
			const std::string Server = ServerOf(Request->GetURL().ToUtf8());
			if (ActivePerServer[Server] >= std::max(Settings.MaxConnectionsPerServer, 1))
			{
				Waiting.push_back(Request);
				return;
			}
			StartTransfer(Request, Server);
		}

		/** The waiting requests whose server has room now, oldest first. */
		void StartWaiting()
		{
			std::deque<FRequestRef> Still;
			while (!Waiting.empty())
			{
				FRequestRef Request = Waiting.front();
				Waiting.pop_front();
				const std::string Server = ServerOf(Request->GetURL().ToUtf8());
				if (ActivePerServer[Server] >= std::max(Settings.MaxConnectionsPerServer, 1)) { Still.push_back(Request); }
				else { StartTransfer(Request, Server); }
			}
			Waiting.swap(Still);
		}

		/** Takes a transfer out of the running ones; its server's slot is free again. */
		std::unique_ptr<FTransfer> Release(std::vector<std::unique_ptr<FTransfer>>::iterator Found)
		{
			std::unique_ptr<FTransfer> Transfer = MoveTemp(*Found);
			Transfers.erase(Found);
			InFlight.fetch_sub(1);
			const auto Slot = ActivePerServer.find(Transfer->Server);
			if (Slot != ActivePerServer.end() && --Slot->second <= 0) { ActivePerServer.erase(Slot); }
			return Transfer;
		}

	private:
		void Wake()
		{
			// The multi handle lives from Start to Shutdown, and Wake is not called outside that.
			if (Multi) { curl_multi_wakeup(Multi); }
		}

		void StartTransfer(const FRequestRef& Request, const std::string& Server)
		{
			if (Request->IsCancelRequested() || Request->IsFinished())
			{
				Request->Finish(EHttpRequestStatus::Failed, EHttpFailureReason::Cancelled);
				Request->ForgetIfCompleted();
				return;
			}
			auto Transfer = std::make_unique<FTransfer>(Request);
			Transfer->Server = Server;
			Transfer->Easy = curl_easy_init();
			if (!Transfer->Easy || !Configure(*Transfer) || curl_multi_add_handle(Multi, Transfer->Easy) != CURLM_OK)
			{
				UE_LOG(LogHttp, Warning, TEXT("Could not start the request to %s."), *UrlForLog(Request->GetURL()));
				Request->Finish(EHttpRequestStatus::Failed, EHttpFailureReason::Other);
				return;
			}
			Transfers.push_back(MoveTemp(Transfer));
			InFlight.fetch_add(1);
			++ActivePerServer[Server];
		}

		bool Configure(FTransfer& Transfer)
		{
			CURL* Easy = Transfer.Easy;
			const FHttpRequestImpl& Request = Transfer.Request.Get();
			Transfer.Url = Request.GetURL().ToUtf8();
			Transfer.Verb = Request.GetVerb().ToUtf8();

			bool bOk = curl_easy_setopt(Easy, CURLOPT_URL, Transfer.Url.c_str()) == CURLE_OK;
			// Only http and https, also where a redirect points.
			bOk &= curl_easy_setopt(Easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
			bOk &= curl_easy_setopt(Easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
			curl_easy_setopt(Easy, CURLOPT_FOLLOWLOCATION, Request.FollowsRedirects() ? 1L : 0L);
			curl_easy_setopt(Easy, CURLOPT_MAXREDIRS, 5L);
			curl_easy_setopt(Easy, CURLOPT_NOSIGNAL, 1L);
			// No proxy from the environment: the engine takes its proxy from its own settings only.
			curl_easy_setopt(Easy, CURLOPT_PROXY, "");
			// The system's certificate authorities; peers and host names are always verified.
			curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYPEER, 1L);
			curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYHOST, 2L);
			curl_easy_setopt(Easy, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(Settings.ConnectionTimeoutSeconds));
			if (Request.GetTotalTimeout() > 0.0f) { curl_easy_setopt(Easy, CURLOPT_TIMEOUT_MS, Milliseconds(Request.GetTotalTimeout())); }
			if (Request.GetActivityTimeout() > 0.0f)
			{
				curl_easy_setopt(Easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
				curl_easy_setopt(Easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, (long)std::ceil(Request.GetActivityTimeout())));
			}
			curl_easy_setopt(Easy, CURLOPT_ERRORBUFFER, Transfer.ErrorText);
			curl_easy_setopt(Easy, CURLOPT_PRIVATE, &Transfer);
			curl_easy_setopt(Easy, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
			curl_easy_setopt(Easy, CURLOPT_HEADERDATA, &Transfer);
			curl_easy_setopt(Easy, CURLOPT_WRITEFUNCTION, &OnBody);
			curl_easy_setopt(Easy, CURLOPT_WRITEDATA, &Transfer);
			curl_easy_setopt(Easy, CURLOPT_XFERINFOFUNCTION, &OnTransferInfo);
			curl_easy_setopt(Easy, CURLOPT_XFERINFODATA, &Transfer);
			curl_easy_setopt(Easy, CURLOPT_NOPROGRESS, 0L);
			if (!Request.AllowsResend())
			{
				// A kept-alive connection that closes after taking the request would make the
				// library send it again; a connection of its own cannot be one.
				if (SendOnceOnFreshConnection().load()) { curl_easy_setopt(Easy, CURLOPT_FRESH_CONNECT, 1L); }
				curl_easy_setopt(Easy, CURLOPT_PREREQFUNCTION, &OnBeforeSend);
				curl_easy_setopt(Easy, CURLOPT_PREREQDATA, &Transfer);
			}
			// No CURLOPT_ACCEPT_ENCODING: bodies arrive exactly as the server sent them.

			const TArray<uint8>& Payload = Request.GetPayload();
			const bool bHasBody = Payload.Num() > 0;
			const bool bSendsBody = bHasBody || Transfer.Verb == "POST" || Transfer.Verb == "PUT" || Transfer.Verb == "PATCH";
			if (Transfer.Verb == "GET" && !bHasBody)
			{
				curl_easy_setopt(Easy, CURLOPT_HTTPGET, 1L);
			}
			else if (Transfer.Verb == "HEAD" && !bHasBody)
			{
				curl_easy_setopt(Easy, CURLOPT_NOBODY, 1L);
			}
			else
			{
				if (Transfer.Verb == "POST") { curl_easy_setopt(Easy, CURLOPT_POST, 1L); }
				else { curl_easy_setopt(Easy, CURLOPT_CUSTOMREQUEST, Transfer.Verb.c_str()); }
				if (bSendsBody)
				{
					// The payload is frozen while the request runs, so curl may read it in place.
					static const char Empty[] = "";
					curl_easy_setopt(Easy, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)Payload.Num());
					curl_easy_setopt(Easy, CURLOPT_POSTFIELDS, bHasBody ? reinterpret_cast<const char*>(Payload.GetData()) : Empty);
				}
			}

			bool bHasContentType = false;
			bool bHasAccept = false;
			bool bHasExpect = false;
			for (const TPair<FString, FString>& Header : Request.GetRequestHeaders())
			{
				bHasContentType |= Header.Key == TEXT("Content-Type");
				bHasAccept |= Header.Key == TEXT("Accept");
				bHasExpect |= Header.Key == TEXT("Expect");
				const std::string Line = Header.Value.IsEmpty() ? Header.Key.ToUtf8() + ";" : Header.Key.ToUtf8() + ": " + Header.Value.ToUtf8();
				Transfer.HeaderList = curl_slist_append(Transfer.HeaderList, Line.c_str());
			}
			// Only the caller's headers go out: curl's own defaults are withdrawn.
			if (!bHasContentType && bSendsBody) { Transfer.HeaderList = curl_slist_append(Transfer.HeaderList, "Content-Type:"); }
			if (!bHasAccept) { Transfer.HeaderList = curl_slist_append(Transfer.HeaderList, "Accept:"); }
			if (!bHasExpect) { Transfer.HeaderList = curl_slist_append(Transfer.HeaderList, "Expect:"); }
			curl_easy_setopt(Easy, CURLOPT_HTTPHEADER, Transfer.HeaderList);
			return bOk;
		}

		void CancelTransfer(const FRequestRef& Request)
		{
			const auto Found = std::find_if(Transfers.begin(), Transfers.end(),
				[&Request](const std::unique_ptr<FTransfer>& Transfer) { return &Transfer->Request.Get() == &Request.Get(); });
			if (Found == Transfers.end())
			{
				// Finished already, waiting or never transferred: Finish does nothing or ends it now.
				Waiting.erase(std::remove_if(Waiting.begin(), Waiting.end(), [&Request](const FRequestRef& Queued) { return &Queued.Get() == &Request.Get(); }),
					Waiting.end());
				Request->Finish(EHttpRequestStatus::Failed, EHttpFailureReason::Cancelled);
				Request->ForgetIfCompleted();
				return;
			}
			std::unique_ptr<FTransfer> Transfer = Release(Found);
			// Once removed, curl calls none of the transfer's callbacks again.
			curl_multi_remove_handle(Multi, Transfer->Easy);
			Request->Finish(EHttpRequestStatus::Failed, EHttpFailureReason::Cancelled);
		}

		void CollectFinished()
		{
			int Left = 0;
			while (CURLMsg* Message = curl_multi_info_read(Multi, &Left))
			{
				if (Message->msg != CURLMSG_DONE) { continue; }
				CURL* Easy = Message->easy_handle;
				const CURLcode Result = Message->data.result;
				const auto Found = std::find_if(Transfers.begin(), Transfers.end(),
					[Easy](const std::unique_ptr<FTransfer>& Transfer) { return Transfer->Easy == Easy; });
				if (Found == Transfers.end())
				{
					curl_multi_remove_handle(Multi, Easy);
					continue;
				}
				std::unique_ptr<FTransfer> Transfer = Release(Found);
				const char* EffectiveUrl = nullptr;
				if (curl_easy_getinfo(Easy, CURLINFO_EFFECTIVE_URL, &EffectiveUrl) == CURLE_OK && EffectiveUrl)
				{
					Transfer->Request->SetEffectiveUrl(FString(std::string(EffectiveUrl)));
				}
				curl_multi_remove_handle(Multi, Easy);
				if (Result == CURLE_OK)
				{
					Transfer->Request->Finish(EHttpRequestStatus::Succeeded, EHttpFailureReason::None);
					continue;
				}
				const EHttpFailureReason Reason = FailureReasonOf(Result, *Transfer);
				const FString Detail(std::string(Transfer->ErrorText[0] ? Transfer->ErrorText : curl_easy_strerror(Result)));
				UE_LOG(LogHttp, Verbose, TEXT("The request to %s failed (%s): %s"), *UrlForLog(Transfer->Request->GetURL()), LexToString(Reason), *Detail);
				Transfer->Request->Finish(EHttpRequestStatus::Failed, Reason);
			}
		}

		const FHttpThreadSettings Settings;
		CURLM* Multi = nullptr;
		FRunnableThread* Thread = nullptr;

		std::mutex Mutex;
		std::vector<FRequestRef> PendingAdds;
		std::vector<FRequestRef> PendingCancels;
		bool bStopRequested = false;

		// The HTTP thread's own.
		std::vector<std::unique_ptr<FTransfer>> Transfers;
		std::deque<FRequestRef> Waiting;
		std::map<std::string, int32> ActivePerServer;
		std::atomic<int32> InFlight{0};
	};

	std::atomic<bool>& SendOnceOnFreshConnection()
	{
		static std::atomic<bool> bFresh{true};
		return bFresh;
	}

	TUniquePtr<IHttpThread> MakeCurlHttpThread(const FHttpThreadSettings& Settings)
	{
		return MakeUnique<FCurlHttpThread>(Settings);
	}
}
