// korva: placeholder until the wrapper lands.
int main() { return 0; }
