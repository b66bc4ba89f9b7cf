#pragma once
// The "offers" commands of the lumeret tool: the offers session against an
// offers host, from the command line.
//
//   offers fetch               start the session, fetch the feed, download the
//                              images and packages, print the ordered offers
//                              and whether each is ready
//   offers send URL [K=V ...]  queue one fire-and-forget GET (with the
//                              parameters); one the host does not take stays
//                              in the offers store and goes out at a later run
//
// Every offers command first sends what the request queue kept from earlier
// runs and prints what was delivered. Main thread.

#include <string>
#include <vector>

// args: the words after "offers". Answers the process's exit status.
int RunOffersCommand(const std::vector<std::string>& args, const std::string& offersHost,
                     const std::string& applicationId);
