#pragma once

#include "pxr/base/tf/error.h"

#include <vector>

PXR_NAMESPACE_OPEN_SCOPE

/**
 * How the reader reports errors. No exception leaves the library: a call that fails returns an
 * empty or false result and posts a TfError on the calling thread. Errors are collected while a
 * TfErrorMark is alive on that thread; the mark sees the ones posted since it was made (or last
 * set). With no mark alive errors are dropped.
 *
 *     TfErrorMark Mark;
 *     UsdStageRefPtr Stage = UsdStage::Open(Path);
 *     if (!Stage) { Log(Mark.GetFirstCommentary()); }
 */
class TfErrorMark
{
public:
	using const_iterator = std::vector<TfError>::const_iterator;

	USD_API TfErrorMark();
	USD_API ~TfErrorMark();
	TfErrorMark(const TfErrorMark&) = delete;
	TfErrorMark& operator=(const TfErrorMark&) = delete;

	/** Forgets errors posted before now. */
	USD_API void SetMark();
	/** True when no error was posted since the mark. */
	USD_API bool IsClean() const;
	/** Drops the errors posted since the mark; returns true when there were any. */
	USD_API bool Clear();
	USD_API const_iterator begin() const;
	USD_API const_iterator end() const;
	/** The first error's text since the mark, or empty. */
	USD_API std::string GetFirstCommentary() const;
	/** Every error's text since the mark, one per line. */
	USD_API std::string GetAllCommentary() const;

private:
	size_t Start = 0;
};

PXR_NAMESPACE_CLOSE_SCOPE
