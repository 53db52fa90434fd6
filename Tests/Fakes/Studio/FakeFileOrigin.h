// FFakeFileOrigin: the service's file storage as a second loopback origin (another port), from
// which pictures and packages are downloaded. Files are put by name and served at
// /files/<name>; its own request log shows what reached it (never the API key).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>
#include "FakeService.h"

class FFakeFileOrigin
{
public:
	FFakeFileOrigin();
	FFakeFileOrigin(const FFakeFileOrigin&) = delete;
	FFakeFileOrigin& operator=(const FFakeFileOrigin&) = delete;

	/** Listens on 127.0.0.1 at a free port of its own; 0 when it could not listen. */
	uint16_t Start();
	void Stop();

	/** Stores the bytes under the name (a later put replaces them); the file's address. */
	std::string Put(const std::string& Name, std::string Bytes);
	/** The address a name is served at, put or not ("?query" may follow). */
	std::string Url(const std::string& Name) const;

	/** The origin's own server, for odd answers (Enqueue) and its request log. */
	FFakeService& Server() { return Service; }
	std::vector<FFakeRequest> Requests() const { return Service.Requests(); }

private:
	FFakeService Service;
	mutable std::mutex Mutex;
	std::map<std::string, std::string> Files;
};
