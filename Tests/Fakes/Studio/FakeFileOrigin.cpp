/*
 * Keeps named byte strings in a mutex-guarded map and serves them from a fake service of its own,
 * looking the map up on each request, so files put after the start are served too.
 */
#include "FakeFileOrigin.h"

FFakeFileOrigin::FFakeFileOrigin()
{
	Service.Route("GET", "/files/:name", [this](const FFakeRequest& Request)
		{
			const auto Param = Request.Params.find("name");
			std::lock_guard<std::mutex> Guard(Mutex);
			// Decoded before the lookup, so "a%20b" finds the file put as "a b".
			const auto Found = Param == Request.Params.end() ? Files.end() : Files.find(FakeText::UrlDecode(Param->second));
			if (Found == Files.end()) { return FFakeResponse::Text(404, "no such file"); }
			return FFakeResponse::Bytes(Found->second);
		});
}

uint16_t FFakeFileOrigin::Start()
{
	return Service.Start();
}

void FFakeFileOrigin::Stop()
{
	Service.Stop();
}

std::string FFakeFileOrigin::Put(const std::string& Name, std::string Bytes)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	Files[Name] = std::move(Bytes);
	return Url(Name);
}

std::string FFakeFileOrigin::Url(const std::string& Name) const
{
	return Service.Url("/files/" + Name);
}
