// Seeds of the core module's fuzzers: requests to the local host with "$HOST" and "$TOKEN" in place
// of its address and token, MCP messages, command parameters, relay answers, service records, key
// files and journal lines.
#include "FuzzSeedWriter.h"
#include "Misc/FileHelper.h"
#include "Storage/TeskuSecretStore.h"
#include "TeskuFuzzEnvironment.h"

#include <string>

namespace
{
	// Closes the head with the length and the blank line. The head must therefore end with a line
	// break, hold no blank line and give no length of its own. The length counts bytes: a body of
	// "{}" gives "Content-Length: 2".
	std::string SeedRequest(const std::string& Head, const std::string& Body)
	{
		return Head + "Content-Length: " + std::to_string(Body.size()) + "\r\n\r\n" + Body;
	}

	// Mixes well-formed requests with ones that break a single rule of HTTP, so that a fuzzer
	// starts close to each branch of the parser. Requests whose length is missing, wrong or
	// doubled are written out by hand, because SeedRequest can only give a length that is true.
	void WriteHostSeeds()
	{
		// Stops after a header line without the blank line that ends a head, so that a seed can
		// add headers of its own before it closes the request.
		const std::string Mcp = "POST /mcp HTTP/1.1\r\nHost: $HOST\r\nAuthorization: Bearer $TOKEN\r\nContent-Type: application/json\r\n";
		WriteFuzzSeed("FuzzTeskuHost", "get", "GET /health HTTP/1.1\r\nHost: $HOST\r\nAuthorization: Bearer $TOKEN\r\n\r\n");
		WriteFuzzSeed("FuzzTeskuHost", "no-token", "GET /state?x=1&y=%20 HTTP/1.1\r\nHost: localhost\r\n\r\n");
		WriteFuzzSeed("FuzzTeskuHost", "mcp-initialize", SeedRequest(Mcp,
			R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"));
		WriteFuzzSeed("FuzzTeskuHost", "mcp-session", SeedRequest(Mcp + "Mcp-Session-Id: abc\r\nMCP-Protocol-Version: 2025-03-26\r\n",
			R"({"jsonrpc":"2.0","id":"x","method":"tools/list"})"));
		// Two chunks and a trailer: 5 bytes for {"a": and 2 bytes for 1}, the second with a chunk
		// extension. Joined, the body reads {"a":1}. SeedRequest would add a Content-Length beside
		// the chunked encoding.
		WriteFuzzSeed("FuzzTeskuHost", "chunked", Mcp + "Transfer-Encoding: chunked\r\n\r\n5\r\n{\"a\":\r\n2;ext=1\r\n1}\r\n0\r\nTrailer: x\r\n\r\n");
		// The header asks for an interim answer before the body is sent, yet here the body follows
		// in the same bytes.
		WriteFuzzSeed("FuzzTeskuHost", "continue", SeedRequest(Mcp + "Expect: 100-continue\r\n", "{}"));
		WriteFuzzSeed("FuzzTeskuHost", "origin", SeedRequest(Mcp + "Origin: http://evil.example\r\n", "{}"));
		// Three requests in one input, so the end of each must be found before the next can be
		// read. The second is HTTP/1.0, where a Host header may be left out, and the third names
		// an IPv6 address with a port.
		WriteFuzzSeed("FuzzTeskuHost", "pipelined", "GET /a HTTP/1.1\r\nHost: $HOST\r\n\r\nGET /b HTTP/1.0\r\n\r\nDELETE /mcp HTTP/1.1\r\nHost: [::1]:1\r\n\r\n");
		WriteFuzzSeed("FuzzTeskuHost", "two-hosts", "OPTIONS /mcp HTTP/1.1\r\nHost: $HOST\r\nHost: localhost:evil.example\r\nAccess-Control-Request-Method: POST\r\n\r\n");
		// The length is beyond 32 bits and no body follows it.
		WriteFuzzSeed("FuzzTeskuHost", "too-long", Mcp + "Content-Length: 99999999999\r\n\r\n");
		// One header continues on a line that starts with a space, and two lengths disagree. Both
		// fit the two bytes that follow: a reader that takes the first leaves "b" over, one that
		// takes the second leaves nothing.
		WriteFuzzSeed("FuzzTeskuHost", "folded", "GET / HTTP/1.1\r\nHost: $HOST\r\nX: a\r\n b\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab");
	}

	void WriteMcpSeeds()
	{
		// The ids differ on purpose, since a JSON-RPC answer has to repeat the id of its request.
		// 12345678901234567890 is above the signed 64-bit range but within the unsigned one, 1.50
		// loses its last zero when kept as a number, and the null and the object are ids of odd
		// types.
		const char* Messages[] = {
			R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{}}})",
			R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
			R"({"jsonrpc":"2.0","id":"t","method":"tools/list"})",
			R"({"jsonrpc":"2.0","id":12345678901234567890,"method":"tools/call","params":{"name":"tesku_state","arguments":{}}})",
			R"({"jsonrpc":"2.0","id":1.50,"method":"tools/call","params":{"name":"tesku_search","arguments":{"query":"import","group":"x"}}})",
			R"({"jsonrpc":"2.0","id":null,"method":"tools/call","params":{"name":"tesku_describe","arguments":{"command":"get_state"}}})",
			R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"tesku_run","arguments":{"command":"get_state","params":{"a":[1,{"b":null}]},"wait":true,"timeout":0}}})",
			R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"tesku_run","arguments":{"command":"refresh_credits"}}})",
			R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"tesku_wait","arguments":{"job_id":"j","cursor":-1,"timeout":0}}})",
			R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"tesku_jobs","arguments":{"action":"failures","limit":3}}})",
			R"({"jsonrpc":"2.0","id":6,"method":"resources/read","params":{"uri":"tesku://capabilities"}})",
			R"({"jsonrpc":"2.0","id":7,"method":"resources/list"})",
			R"({"jsonrpc":"2.0","id":{"a":1},"method":"ping"})",
			R"({"jsonrpc":"1.0","id":8,"method":"unknown/method","params":[]})",
		};
		// The position in the list is the seed's name, so a message put in the middle renames the
		// ones after it.
		int Index = 0;
		for (const char* Message : Messages) { WriteFuzzSeed("FuzzMcp", std::to_string(Index++), Message); }
	}

	void WriteOtherSeeds()
	{
		// Values at the edge of their types: 2147483648 is one more than a signed 32-bit integer
		// holds, 1e3 is a whole number written with an exponent, and "3", "yes" and "on" are texts
		// where a number or a flag could stand.
		const char* Params[] = {
			R"({"job_id":"abc","limit":5,"kind":"import","cursor":"3","wait":"yes","timeout":1e3})",
			R"({"query":"","group":null,"ids":["a",1,true],"params":{"x":{"y":[]}}})",
			R"({"asset_id":"","name":"../..","width":-1,"count":2147483648,"enabled":"on","tags":"one"})",
		};
		int Index = 0;
		for (const char* Text : Params) { WriteFuzzSeed("FuzzCommandParams", std::to_string(Index++), Text); }

		// The three lists go from well-formed entries to a numeric id, a bare number, a null and
		// an entry without an id, so a bad entry also turns up beside good ones.
		WriteFuzzSeed("FuzzRelayRequest", "0", R"({"requests":[{"id":"r1","command":"get_state","params":{}},{"id":"r2","command":"get_configuration"}]})");
		WriteFuzzSeed("FuzzRelayRequest", "1", R"({"requests":[{"id":"r3","command":"refresh_pricing","wait":true,"timeout":1},{"id":5,"command":"list_jobs"},7,null]})");
		WriteFuzzSeed("FuzzRelayRequest", "2", R"({"requests":[{"id":"r4","command":"wait_job","params":{"job_id":"nope","timeout":0}},{"command":"list_failures","params":{"limit":2}}]})");

		// The same facts in different shapes: an id under "id", "asset_id" or "group_id", a time
		// as text, with a fraction and an offset, or as a plain number, a count as text, and
		// assets in a list, under "results" or as nested nodes.
		const char* Records[] = {
			R"({"id":"a1","name":"Chair","status":"ready","created_at":"2026-01-02T03:04:05Z","thumbnail_url":"https://x/t.png","files":{"usdz":"https://x/a.usdz"},"project_id":"p","tags":["t"]})",
			R"({"id":"p1","name":"Project","assets":[{"id":"a2","name":"A","updated_at":1700000000},{"id":7}],"asset_count":"2"})",
			R"({"results":[{"asset":{"id":"a3"},"score":0.5},{"id":"a4","score":"x"}],"models":[{"id":"m","name":"M","credits":{"base":10}}]})",
			R"({"nodes":[{"id":"n1","type":"image","properties":{"asset_id":"i"}},{"id":"n2","children":[{"id":"n3"}]}],"maps":{"base_color":"https://x/b.png","normal":3},"error":{"message":"refused","code":"policy"}})",
			R"({"group_id":"g1","name":"Group","thumbnail_url":"https://x/g.png","assets":[{"asset_id":"a5","name":"Lamp","has_usd":false},{"id":"a6","library_asset_id":"l1"}]})",
			R"({"asset_id":"a7","name":"Desk","primary_asset_id":"a0","created_at":"2026-03-04T05:06:07.5+02:00","available_formats":["usdz","glb"],"enrichment":{"category":"furniture","subcategory":"desk","tags":["wood"],"materials":[{"label":"oak","value":0.5}],"search_aliases":["table"],"style_period":"modern"},"enriched_status":"succeeded","basic_usdz":"https://x/d.usdz","placements":[{"region":"floor","setting":"office"}]})",
			R"({"detail":{"mint_state":"minting","downloads":{"usdz":{"url":"https://x/y.usdz"}}},"capabilities":{"gen3d":{"models":[]}}})",
			R"({"asset_id":"u1","upload_url":"https://storage.example/u1?sig=abc","headers":{"content-type":"image/png","x-amz-acl":"private","x-size":12,"x-flag":true,"x-none":null}})",
			R"({"asset_id":"u2","upload_url":"http://127.0.0.1:9/put","headers":[]})",
		};
		// Counts from 0 again, as the names only have to differ within one fuzzer's seeds.
		Index = 0;
		for (const char* Text : Records) { WriteFuzzSeed("FuzzServiceReplies", std::to_string(Index++), Text); }

		// The protected form as the store itself writes it, for this user of this computer.
		FTeskuSecretStore::Set(TEXT("sk-fuzz-0123456789"));
		TArray<uint8> Stored;
		FFileHelper::LoadFileToArray(Stored, *FTeskuSecretStore::FilePath());
		// The length is passed along, so a zero byte in the stored form would not cut the seed
		// short.
		WriteFuzzSeed("FuzzSecretStore", "protected", std::string((const char*)Stored.GetData(), (size_t)Stored.Num()));
		WriteFuzzSeed("FuzzSecretStore", "scrambled", R"({"version":1,"api_key_obfuscated":"c2stdGVzdC1rZXk="})");
		WriteFuzzSeed("FuzzSecretStore", "broken", "{\"version\":");

		// One journal with good and bad lines together: a full record, one without a message, a
		// line that is not JSON, an empty line, and a kind in capitals with a number too large for
		// a double, ended by a carriage return and a line feed.
		WriteFuzzSeed("FuzzFailureJournal", "lines",
			"{\"kind\":\"import\",\"message\":\"failed\",\"at\":\"2026-01-01T00:00:00Z\"}\n{\"kind\":\"generate\"}\nnot json\n\n{\"kind\":\"IMPORT\",\"n\":1e999}\r\n");
	}
}

void WriteFuzzSeeds()
{
	// Has to come first: WriteOtherSeeds saves a key through the secret store, and by then the
	// settings must already point to the private home.
	TeskuFuzz::SetUpEnvironment();
	WriteHostSeeds();
	WriteMcpSeeds();
	WriteOtherSeeds();
}
