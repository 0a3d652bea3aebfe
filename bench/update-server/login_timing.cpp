// Time of a refused login for an existing account name against one for a
// name without an account, measured alternately in the same run.
//   build/bench/update-server/login_timing [rounds, default 20]
#include "tools/update-server/Accounts.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? atoi(argv[1]) : 20;
    char dir[] = "/tmp/login_timing.XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return 1;
    const std::string db = std::string(dir) + "/accounts.db";
    int rc = 1;
    {
        updsrv::Accounts accounts;
        std::string error;
        updsrv::Accounts::NewAccount a;
        a.name = "bench";
        a.password = a.confirmation = "pw";
        a.email = "b@example.org";
        std::string message;
        if (accounts.Open(db, &error) &&
            accounts.Create(a, &message) == updsrv::Accounts::Creation::Created) {
            const std::string wrong = updsrv::Accounts::Md5Hex("wrong");
            using Clock = std::chrono::steady_clock;
            double known = 0, unknown = 0;
            for (int i = 0; i < rounds; ++i) {
                auto t0 = Clock::now();
                accounts.Check("bench", wrong);
                auto t1 = Clock::now();
                accounts.Check("nobody" + std::to_string(i), wrong);
                auto t2 = Clock::now();
                known += std::chrono::duration<double, std::milli>(t1 - t0).count();
                unknown += std::chrono::duration<double, std::milli>(t2 - t1).count();
            }
            printf("refused login, existing name   %.2f ms\n", known / rounds);
            printf("refused login, unknown name    %.2f ms\n", unknown / rounds);
            printf("ratio unknown / existing       %.2f  (goal: about 1)\n", unknown / known);
            rc = 0;
        } else {
            fprintf(stderr, "cannot set up the accounts database: %s\n", error.c_str());
        }
    }
    unlink(db.c_str());
    rmdir(dir);
    return rc;
}
