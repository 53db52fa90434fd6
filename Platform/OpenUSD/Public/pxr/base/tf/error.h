#pragma once

#include "pxr/pxr.h"

#include <string>

PXR_NAMESPACE_OPEN_SCOPE

/** One error reported by the reader: a readable sentence saying what was wrong and where. */
class TfError
{
public:
	explicit TfError(std::string InCommentary) : Commentary(std::move(InCommentary)) {}
	const std::string& GetCommentary() const { return Commentary; }

private:
	std::string Commentary;
};

/** Reports an error on the calling thread; it is kept while a TfErrorMark is alive there. */
USD_API void TfPostError(std::string Commentary);

PXR_NAMESPACE_CLOSE_SCOPE

#define TF_RUNTIME_ERROR(Text) ::pxr::TfPostError(Text)
#define TF_CODING_ERROR(Text) ::pxr::TfPostError(Text)
