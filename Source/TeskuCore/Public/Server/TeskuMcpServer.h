// FTeskuMcpServer: the MCP endpoint "/mcp" on the local host. Only its life cycle exists so far, so
// the server set can start and stop it; it binds no route yet and never reports itself running.
#pragma once

#include "CoreMinimal.h"

class TESKUCORE_API FTeskuMcpServer
{
public:
	static FTeskuMcpServer& Get()
	{
		static FTeskuMcpServer Instance;
		return Instance;
	}

	/** Binds the MCP routes on the host's router; false while there are none to bind. */
	bool Start() { return false; }
	/** Unbinds the routes and forgets the sessions. */
	void Stop() {}
	/** True while the routes are served on the host's current router. */
	bool IsRunning() const { return false; }
};
