// The base the footprint programs are measured against: a program that does nothing.
int main() {
    return 0;
}
