// FPlatformFileManager: reaches the platform's file layer.
#pragma once

#include "HAL/Platform.h"

class IPlatformFile;

class CORE_API FPlatformFileManager
{
public:
	static FPlatformFileManager& Get();
	/** The topmost file layer: the Linux one, unless a wrapper was set over it. */
	IPlatformFile& GetPlatformFile();
	/** Makes File the topmost layer (a wrapper that passes on to the one below). It must outlive its
	 *  use; set it while no other thread opens files. Folder flushes still running end first. */
	void SetPlatformFile(IPlatformFile& File);
	/**
	 * Flushes the folder (FlushDirectory of the topmost layer) on a thread of its own and returns at
	 * once: the flush of a folder can wait on the whole disk's writes for hundreds of milliseconds.
	 */
	void FlushDirectoryInBackground(const TCHAR* Directory);
	/** Waits until every folder handed to FlushDirectoryInBackground has been flushed. */
	void WaitForDirectoryFlushes();
};
